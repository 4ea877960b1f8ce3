// Every global of the program and of the PC is in the whole state a run saves, byte for byte,
// or is named below with the reason it stays out. A unit keeps its state in one struct (or one
// variable), so each global must be one field of the state, copied whole and once. The globals
// are read from this test program's own symbol table: the game's are the plain names (global
// variables outside any namespace), and those of a source file are the local symbols listed
// after its file symbol.
#include <dirent.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "flow/program.h"
#include "game/state.h"
#include "pc/power.h"
#include "pc/state_copy.h"
#include "pc/vga.h"
#include "session/run/run.h"

namespace {

const std::vector<std::string> game_folders = {"sound",  "gfx",     "input", "game",
                                               "ghosts", "screens", "flow"};

// Globals of the PC and of the game that are not the state of a run, and why.
const std::map<std::string, const char*> left_out = {
    {"frame_buffer.cpp (anonymous namespace)::marks",
     "the rows the next present copies; a restore marks the whole frame"},
    {"vga.cpp pc::(anonymous namespace)::rewrites",
     "a count of the PC's own writes of video memory, never of its contents"},
    {"vga.cpp pc::(anonymous namespace)::written_rows",
     "the rows a host has not converted yet; a restore marks every row"},
    {"loaded_program.cpp pc::(anonymous namespace)::registry",
     "its trace line is in the state; its icon is the host's, given before the program starts"},
    {"clock.cpp pc::(anonymous namespace)::leave_flag", "a request of the host to leave"},
    {"dos.cpp pc::(anonymous namespace)::dos",
     "the environment and console the run gives the program before it starts"},
    {"retrace.cpp pc::(anonymous namespace)::hooks", "the host's and the run's work at a retrace"},
    {"sound_card.cpp pc::(anonymous namespace)::output_available", "whether the host takes sound"},
    {"sound_card.cpp pc::(anonymous namespace)::sinks", "where played blocks go, the host's"},
    {"sound_card.cpp pc::(anonymous namespace)::live_output", "the audio device, the host's"},
    {"sound_card.cpp pc::(anonymous namespace)::block", "filled afresh with each block"},
    {"sound_card.cpp pc::(anonymous namespace)::start_block()::upcoming", "scratch of one block"},
    {"sound_card.cpp guard variable for pc::(anonymous namespace)::start_block()::upcoming",
     "scratch of one block"},
};

// Constants computed once as the program starts, which an optimising build may fold away.
const std::set<std::string> start_up_constants = {
    "random.cpp (anonymous namespace)::builtin_state_loaded",
};

struct Global {
    std::string name; // "file name" for a local, the plain name for a global
    uintptr_t at;
    size_t size;
};

std::string demangled(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && text != nullptr ? text : name;
    std::free(text);
    return result;
}

// The writable globals of this program that belong to the game or to the PC's device files.
class SymbolTable {
  public:
    SymbolTable() {
        std::ifstream in("/proc/self/exe", std::ios::binary | std::ios::ate);
        image_.resize(static_cast<size_t>(in.tellg()));
        in.seekg(0);
        in.read(image_.data(), static_cast<std::streamsize>(image_.size()));
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* bias) {
                *static_cast<uintptr_t*>(bias) = info->dlpi_addr; // the program comes first
                return 1;
            },
            &bias_);
    }

    std::vector<Global> globals(const std::set<std::string>& files) const {
        std::vector<Global> found;
        const auto* elf = reinterpret_cast<const Elf64_Ehdr*>(image_.data());
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image_.data() + elf->e_shoff);
        const char* section_names = image_.data() + sections[elf->e_shstrndx].sh_offset;
        for (int i = 0; i < elf->e_shnum; ++i) {
            if (sections[i].sh_type != SHT_SYMTAB) continue;
            const char* strings = image_.data() + sections[sections[i].sh_link].sh_offset;
            const auto* symbols =
                reinterpret_cast<const Elf64_Sym*>(image_.data() + sections[i].sh_offset);
            const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
            std::string file;
            for (size_t s = 0; s < count; ++s) {
                const Elf64_Sym& sym = symbols[s];
                const char* name = strings + sym.st_name;
                if (ELF64_ST_TYPE(sym.st_info) == STT_FILE) file = name;
                if (ELF64_ST_TYPE(sym.st_info) != STT_OBJECT || sym.st_shndx >= elf->e_shnum)
                    continue;
                const std::string section = section_names + sections[sym.st_shndx].sh_name;
                if (section != ".data" && section != ".bss" && section != ".data.rel.local")
                    continue;
                const bool local = ELF64_ST_BIND(sym.st_info) == STB_LOCAL;
                // Not the C library's or the unwinder's (DW.ref.*): a variable of the program.
                const bool plain = name[0] != '_' && std::strchr(name, '@') == nullptr &&
                                   std::strchr(name, '.') == nullptr;
                if (local ? files.count(file) == 0 : !plain) continue;
                found.push_back({local ? file + " " + demangled(name) : name, bias_ + sym.st_value,
                                 sym.st_size});
            }
        }
        return found;
    }

  private:
    std::vector<char> image_;
    uintptr_t bias_ = 0;
};

// The source files of these folders of src/.
std::set<std::string> files_of(const std::vector<std::string>& folders) {
    std::set<std::string> files;
    for (const std::string& folder : folders) {
        const std::string path = std::string(GLOUTO_SOURCE_DIR) + "/src/" + folder;
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) continue;
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".cpp") files.insert(name);
        }
        closedir(dir);
    }
    return files;
}

// Where each field lies and how many times it is copied.
std::map<std::pair<uintptr_t, size_t>, int>
copies_of(const std::vector<pc::StateCopy::Place>& places) {
    std::map<std::pair<uintptr_t, size_t>, int> copies;
    for (const auto& p : places) ++copies[{reinterpret_cast<uintptr_t>(p.at), p.size}];
    return copies;
}

TEST(StateCoverage, EveryGlobalOfTheGameAndOfThePCIsCopiedWholeOnce) {
    std::vector<pc::StateCopy::Place> places;
    pc::StateCopy list(places);
    pc::copy_pc_state(list);
    copy_program_state(list);
    std::set<std::string> files = files_of(game_folders);
    ASSERT_GT(files.size(), 20u) << "the game's sources were not found";
    const std::set<std::string> pc_files = files_of({"pc"});
    ASSERT_GT(pc_files.size(), 10u) << "the PC's sources were not found";
    files.insert(pc_files.begin(), pc_files.end());
    const std::vector<Global> globals = SymbolTable().globals(files);
    const auto copies = copies_of(places);
    bool seen_score = false, seen_dsp = false;
    for (const Global& g : globals) {
        seen_score = seen_score || g.name == "game_state";
        seen_dsp = seen_dsp || g.name == "sound_card.cpp pc::(anonymous namespace)::card_state";
        const bool out = left_out.count(g.name) != 0 || start_up_constants.count(g.name) != 0;
        if (g.size == 0 || out) continue;
        const auto found = copies.find({g.at, g.size});
        const int times = found == copies.end() ? 0 : found->second;
        EXPECT_EQ(times, 1) << g.name << " is not copied whole, once";
    }
    EXPECT_TRUE(seen_score && seen_dsp) << "the symbol table was not read";
    for (const auto& [name, why] : left_out) {
        bool there = false;
        for (const Global& g : globals) there = there || g.name == name;
        EXPECT_TRUE(there) << name << " is left out (" << why << ") but is no global any more";
    }
}

// Each pass reads back every byte it saved, its last field ending at the end of its bytes, and
// a pass given one byte less says so rather than leaving a field as it was.
TEST(StateCoverage, EachPartIsReadBackWholeAndAShortOneIsSaid) {
    session::reset_session();
    const struct {
        const char* what;
        void (*pass)(pc::StateCopy&);
    } parts[] = {{"the PC", pc::copy_pc_state}, {"the program", copy_program_state}};
    for (const auto& part : parts) {
        std::vector<uint8_t> bytes;
        pc::StateCopy save(bytes);
        part.pass(save);
        pc::StateCopy whole(bytes, 0);
        part.pass(whole);
        EXPECT_TRUE(whole.ok()) << part.what;
        EXPECT_EQ(whole.offset(), bytes.size()) << part.what;
        bytes.pop_back();
        pc::StateCopy short_one(bytes, 0);
        part.pass(short_one);
        EXPECT_FALSE(short_one.ok()) << part.what;
    }
    // Plain fields: the last one ends exactly at the end of the bytes.
    uint32_t first = 7;
    uint16_t last = 0xBEEF;
    std::vector<uint8_t> bytes;
    pc::StateCopy save(bytes);
    save.field(first);
    save.field(last);
    first = 0;
    last = 0;
    pc::StateCopy restore(bytes, 0);
    restore.field(first);
    restore.field(last);
    EXPECT_TRUE(restore.ok());
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(last, 0xBEEF);
}

// A restored picture is a new one, whatever generation it was saved at: a window that showed
// the picture before the restore draws it again (a paused replay sent to its start).
TEST(StateCoverage, ARestoredPictureIsANewOneForTheWindow) {
    session::reset_session();
    std::vector<uint8_t> bytes;
    pc::StateCopy save(bytes);
    pc::copy_pc_state(save);
    pc::display_touch();
    const uint32_t shown = pc::display_generation();
    pc::StateCopy restore(bytes, 0);
    pc::copy_pc_state(restore);
    ASSERT_TRUE(restore.ok());
    EXPECT_GT(pc::display_generation(), shown);
}

} // namespace
