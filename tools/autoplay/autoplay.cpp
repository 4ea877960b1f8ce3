// Plays GLOUTO on the headless machine, in-process, choosing the arrow key of every frame, until
// the wanted number of levels is cleared; then writes the input it used as a script that replays
// the same game in the real program (glouto --headless --play FILE).
//
//   glouto_autoplay --levels N --out FILE [--start F] [--tail F] [--limit F] [--retries K]
//                   [--trace FILE] [--hunt 1] [--seed S]
//
//   --levels N   levels to clear (1 or more)
//   --out FILE   the script to write, with a comment header saying what it reaches and when
//   --start F    the retrace of the Space tap that starts the game on the cast screen (20)
//   --tail F     retraces of the round after the last cleared level that the run shows (100)
//   --limit F    no game may take longer than this many retraces (60000)
//   --retries K  attempts at one stretch of play before a lost life is accepted there (40)
//   --trace FILE the program's trace of each attempt, each written over the last; the last one
//                is the game of the script
//   --seed S     another game: every choice gets a little noise, drawn from S (0: none)
//   --hunt 1     also go after frightened ghosts, nearest first, before pellets: more ghosts
//                eaten, in quick rows, and the points come sooner
//
// How it plays: at each retrace of a round it finds, on the graph of every pixel position the
// player can stand on, the frames the player needs to reach each position and the frames the
// nearest dangerous ghost needs (a ghost turns back only when an energizer frightens it, so only
// paths without a reversal count; frightened ghosts are dangerous only once their fright is over,
// ghosts in the house and eyes from the house's exit). It heads for the nearest pellet it reaches
// well before any ghost along the way, from which it can go on for a few cells still ahead of the
// ghosts; energizers first when a ghost is close; otherwise to the place it keeps the largest lead.
// When a life is lost anyway it plays the game again, the same up to a while before that loss, then
// with other choices, and only accepts the loss after --retries attempts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "flow/program.h"
#include "game/maze.h"
#include "game/player.h"
#include "game/state.h"
#include "ghosts/contact.h"
#include "ghosts/ghost.h"
#include "input/direction.h"
#include "input/keys.h"
#include "pc/clock.h"
#include "pc/retrace.h"
#include "screens/current_screen.h"
#include "session/recordings/input_feed.h"
#include "session/recordings/script.h"
#include "session/run/run.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The board: every pixel position a body can stand on, and where one pixel of travel leads.

constexpr int board_left = -8, board_top = -8;
constexpr int board_width = 184, board_height = 216;
constexpr int board_size = board_width * board_height;
constexpr int no_node = -1;

enum Way : int { way_left, way_right, way_up, way_down, way_count };
constexpr Direction way_direction[way_count] = {dir_left, dir_right, dir_up, dir_down};
constexpr uint8_t way_key[way_count] = {scan_left, scan_right, scan_up, scan_down};
constexpr int way_back[way_count] = {way_right, way_left, way_down, way_up};
constexpr int way_dx[way_count] = {-1, 1, 0, 0};
constexpr int way_dy[way_count] = {0, 0, -1, 1};

constexpr int tunnel_y = 85;
constexpr int house_exit_x = 77, house_exit_y = 61;
constexpr int player_start_x = 77, player_start_y = 133;

int way_of(unsigned direction) {
    for (int w = 0; w < way_count; ++w) {
        if (static_cast<unsigned>(static_cast<unsigned char>(way_direction[w])) == direction)
            return w;
    }
    return -1;
}

bool horizontal(int way) {
    return way == way_left || way == way_right;
}

int node_at(int x, int y) {
    const int col = x - board_left, row = y - board_top;
    if (col < 0 || row < 0 || col >= board_width || row >= board_height) return no_node;
    return row * board_width + col;
}
int node_x(int n) {
    return n % board_width + board_left;
}
int node_y(int n) {
    return n / board_width + board_top;
}

struct Board {
    std::vector<std::array<int, way_count>> player_step, ghost_step;
    std::vector<uint8_t> player_node; // positions the player can reach from its start
    std::vector<int> cell_of;         // maze cell whose item the player eats standing here, or -1
    bool built = false;
};
Board board;

int16_t can_go(int way, int x, int y) {
    const auto sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
    switch (way) {
    case way_left: return can_go_left(sx, sy);
    case way_right: return can_go_right(sx, sy);
    case way_up: return can_go_up(sx, sy);
    default: return can_go_down(sx, sy);
    }
}

// The game's own rules of one pixel of travel, with each body's tunnel wrap.
int player_move(int n, int way) {
    const int x = node_x(n), y = node_y(n);
    if (can_go(way, x, y) == 0) return no_node;
    int nx = x + way_dx[way];
    const int ny = y + way_dy[way];
    if (ny == tunnel_y && nx == 1)
        nx = 154;
    else if (ny == tunnel_y && nx == 155)
        nx = 1;
    return node_at(nx, ny);
}
int ghost_move(int n, int way) {
    const int x = node_x(n), y = node_y(n);
    if (can_go(way, x, y) == 0) return no_node;
    int nx = x + way_dx[way];
    const int ny = y + way_dy[way];
    if (ny == tunnel_y && nx == 2) nx = 150;
    if (ny == tunnel_y && nx == 151) nx = 3;
    return node_at(nx, ny);
}

// Passability never changes (an eaten pellet leaves a passable blank), so the board is built
// from the live maze once.
void build_board() {
    board.player_step.assign(board_size, {no_node, no_node, no_node, no_node});
    board.ghost_step.assign(board_size, {no_node, no_node, no_node, no_node});
    for (int n = 0; n < board_size; ++n) {
        for (int w = 0; w < way_count; ++w) {
            board.player_step[n][w] = player_move(n, w);
            board.ghost_step[n][w] = ghost_move(n, w);
        }
    }
    board.player_node.assign(board_size, 0);
    std::deque<int> open{node_at(player_start_x, player_start_y)};
    board.player_node[open.front()] = 1;
    while (!open.empty()) {
        const int n = open.front();
        open.pop_front();
        for (int next : board.player_step[n]) {
            if (next != no_node && board.player_node[next] == 0) {
                board.player_node[next] = 1;
                open.push_back(next);
            }
        }
    }
    // An item at cell (c, r) is eaten when the drawn position is within its cell by the eating
    // rule; the tool aims at the aligned position (8c - 3, 8r - 3), which is inside that range.
    board.cell_of.assign(board_size, -1);
    for (int r = 0; r < maze_rows; ++r) {
        for (int c = 0; c < maze_columns; ++c) {
            const int n = node_at(8 * c - 3, 8 * r - 3);
            if (n != no_node && board.player_node[n] != 0) board.cell_of[n] = c + maze_columns * r;
        }
    }
    board.built = true;
}

// ---------------------------------------------------------------------------------------------
// Danger: the first frame at which some dangerous ghost can touch each position.

constexpr int unreachable = std::numeric_limits<int>::max() / 4;
constexpr int contact_reach = 7;     // the inner boxes touch 7 pixels apart
constexpr int eyes_home_frames = 45; // eyes are taken as home already, out again after this

// Frames per pixel of travel for a ghost of this speed: it moves in speed - 1 frames of every
// speed frames (the tables hold speeds 2 to 5).
double ghost_frames_per_pixel(const Ghost& g) {
    const int speed = std::max<int>(g.speed, 2);
    return static_cast<double>(speed) / (speed - 1);
}

// Adds, into `danger`, the frames ghost g needs to come within touching distance of each
// position, following only paths without a reversal.
void add_ghost_danger(const Ghost& g, std::vector<int>& danger) {
    int start = node_at(g.x, g.y);
    int start_way = way_of(g.direction);
    double offset = 0;
    const double fpp = ghost_frames_per_pixel(g);
    if (g.eaten != 0) {
        start = node_at(house_exit_x, house_exit_y);
        start_way = -1;
        offset = eyes_home_frames;
    } else if (g.house_wait != 0) {
        start = node_at(house_exit_x, house_exit_y);
        start_way = -1;
        const int slide = std::abs(g.x - house_exit_x) + std::abs(g.y - house_exit_y);
        offset = (g.house_wait - 1 + slide) * fpp;
    }
    if (start == no_node) return;
    // steps[n * 4 + way]: pixels travelled to stand at n, about to go on in `way`.
    static std::vector<int> steps;
    steps.assign(static_cast<size_t>(board_size) * way_count, unreachable);
    std::deque<int> open;
    auto reach = [&](int n, int way, int s) {
        int& slot = steps[static_cast<size_t>(n) * way_count + way];
        if (slot <= s) return;
        slot = s;
        open.push_back(n * way_count + way);
    };
    for (int w = 0; w < way_count; ++w) {
        // A ghost goes on as it goes, or turns aside; only the ghost leaving the house may pick
        // any way.
        if (start_way < 0 || w == start_way || horizontal(w) != horizontal(start_way))
            reach(start, w, 0);
    }
    static std::vector<int> least;
    least.assign(board_size, unreachable);
    while (!open.empty()) {
        const int state = open.front();
        open.pop_front();
        const int n = state / way_count, way = state % way_count;
        const int s = steps[static_cast<size_t>(state)];
        least[n] = std::min(least[n], s);
        const int next = board.ghost_step[n][way];
        if (next == no_node) continue;
        bool any = false;
        for (int w = 0; w < way_count; ++w) {
            if (w == way_back[way] || board.ghost_step[next][w] == no_node) continue;
            reach(next, w, s + 1);
            any = true;
        }
        if (!any) reach(next, way_back[way], s + 1);
    }
    const int fright = g.eaten == 0 ? g.fright : 0;
    for (int n = 0; n < board_size; ++n) {
        if (least[n] == unreachable) continue;
        const int pixels = std::max(0, least[n] - contact_reach);
        int frames = static_cast<int>(offset + pixels * fpp);
        frames = std::max(frames, static_cast<int>(fright));
        danger[n] = std::min(danger[n], frames);
    }
}

// ---------------------------------------------------------------------------------------------
// The choice of a way.

// A small generator of the tool's own, for the choices of a replayed stretch.
struct Choices {
    uint32_t state = 1;
    int margin = 10; // frames the player must be ahead of every ghost
    int noise = 0;   // pixels of random cost added to each target
    uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }
};
Choices choices;

constexpr int escape_pixels = 40;       // how far past a target the player must still get
constexpr int energizer_alarm = 60;     // a ghost this many frames off makes energizers urgent
constexpr int energizer_bonus = 200;    // pixels of cost taken off an energizer then
constexpr int energizer_saving = 24;    // and added to it otherwise
constexpr int candidates_checked = 12;  // nearest targets checked for a way on
constexpr int alarm_pixels = 16;        // ghosts that reach this near the player raise the alarm
constexpr int lead_cap = 400;           // frames of lead beyond which places count alike
constexpr double lead_per_pixel = 0.01; // between them, the farther place is preferred
constexpr int hunt_bonus = 400;         // pixels of cost taken off a frightened ghost (--hunt)
bool hunting = false;
uint32_t seed = 0;

double player_frames_per_pixel() {
    return player_state.skip_period > 1
               ? static_cast<double>(player_state.skip_period) / (player_state.skip_period - 1)
               : 2.0;
}

struct Search {
    std::vector<int> steps, first;
};

// Breadth-first search of the player's positions from `from`, `start_frames` frames from now,
// through positions it reaches `margin` frames before any danger (the start always).
void search(int from, double start_frames, const std::vector<int>& danger, int margin,
            int max_steps, Search& out) {
    out.steps.assign(board_size, unreachable);
    out.first.assign(board_size, -1);
    const double fpp = player_frames_per_pixel();
    std::deque<int> open{from};
    out.steps[from] = 0;
    // Try the way the player goes first, so that equal choices keep it going.
    int order[way_count] = {way_left, way_right, way_up, way_down};
    const int moving = way_of(static_cast<unsigned char>(player_state.moving_dir));
    if (moving >= 0) std::swap(order[0], order[moving]);
    while (!open.empty()) {
        const int n = open.front();
        open.pop_front();
        const int s = out.steps[n];
        if (s >= max_steps) continue;
        for (int w : order) {
            const int next = board.player_step[n][w];
            if (next == no_node || out.steps[next] != unreachable) continue;
            const double at = start_frames + (s + 1) * fpp;
            if (at + margin >= danger[next]) continue;
            out.steps[next] = s + 1;
            out.first[next] = n == from ? w : out.first[n];
            open.push_back(next);
        }
    }
}

// Whether the player, standing at `n` after `steps` pixels, can go on `escape_pixels` more.
bool way_on(int n, int steps, const std::vector<int>& danger, int margin) {
    static Search on;
    search(n, steps * player_frames_per_pixel(), danger, margin, escape_pixels, on);
    for (int m = 0; m < board_size; ++m) {
        if (on.steps[m] == escape_pixels) return true;
    }
    return false;
}

// The way to press now, or -1 for none.
int choose_way() {
    const int here = node_at(player_state.player_x, player_state.player_y);
    if (here == no_node) return -1;
    static std::vector<int> danger;
    danger.assign(board_size, unreachable);
    for (const Ghost& g : ghosts) add_ghost_danger(g, danger);
    static Search found;
    search(here, 0, danger, choices.margin, unreachable, found);

    int nearest_threat = unreachable;
    for (int n = 0; n < board_size; ++n) {
        if (found.steps[n] <= alarm_pixels) nearest_threat = std::min(nearest_threat, danger[n]);
    }
    const bool alarm = nearest_threat < energizer_alarm;

    struct Target {
        int node, cost;
    };
    std::vector<Target> targets;
    for (int n = 0; n < board_size; ++n) {
        const int cell = board.cell_of[n];
        if (cell < 0 || found.steps[n] == unreachable || n == here) continue;
        const char item = maze[cell];
        if (item != tile_pellet && item != tile_energizer) continue;
        int cost = found.steps[n];
        if (item == tile_energizer) cost += alarm ? -energizer_bonus : energizer_saving;
        if (choices.noise > 0) cost += static_cast<int>(choices.next() % choices.noise);
        targets.push_back({n, cost});
    }
    for (const Ghost& g : ghosts) {
        if (!hunting || g.fright == 0 || g.eaten != 0 || g.house_wait != 0) continue;
        const int n = node_at(g.x, g.y);
        if (n == no_node || n == here || found.steps[n] == unreachable) continue;
        targets.push_back({n, found.steps[n] - hunt_bonus});
    }
    std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.node < b.node;
    });
    const int checked = std::min<int>(static_cast<int>(targets.size()), candidates_checked);
    for (int i = 0; i < checked; ++i) {
        const Target& t = targets[static_cast<size_t>(i)];
        if (way_on(t.node, found.steps[t.node], danger, choices.margin)) return found.first[t.node];
    }
    // No pellet is safe to take: go where the lead over the ghosts is largest.
    int best = -1;
    double best_lead = -1e9;
    const double fpp = player_frames_per_pixel();
    for (int n = 0; n < board_size; ++n) {
        if (found.steps[n] == unreachable || n == here) continue;
        const double lead =
            std::min(danger[n], lead_cap) - found.steps[n] * fpp + found.steps[n] * lead_per_pixel;
        if (lead > best_lead) {
            best_lead = lead;
            best = n;
        }
    }
    if (best >= 0) return found.first[best];
    // Nowhere is safe: the neighbour the ghosts reach last.
    int way = -1, latest = -1;
    for (int w = 0; w < way_count; ++w) {
        const int next = board.player_step[here][w];
        if (next != no_node && danger[next] > latest) {
            latest = danger[next];
            way = w;
        }
    }
    return way;
}

// ---------------------------------------------------------------------------------------------
// One game, as one run of the program.

struct Options {
    int levels = 0;
    std::string out;
    uint32_t start = 20;
    uint32_t tail = 100;
    uint32_t limit = 60000;
    int retries = 40;
    std::string trace; // the trace of every attempt, each written over the last
};

enum class Outcome { cleared, life_lost, failed };

struct Milestones {
    uint32_t space = 0;
    uint32_t first_round = 0;
    std::vector<uint32_t> clear_first, clear_last; // screen level_clear, per cleared level
    uint32_t intermission_first = 0, intermission_last = 0;
    uint32_t next_round = 0; // first retrace of the round after the last cleared level
    uint32_t end = 0;        // the last retrace of the run
    int lives_lost = 0;
    uint32_t score = 0;
};

struct Run {
    // Input: replayed events (frames below `replay_until`), then the tool's choices.
    std::vector<pc::InputEvent> replay;
    uint32_t replay_until = 0;
    uint32_t losses_accepted_until = 0; // lives lost up to this retrace do not end the run

    std::vector<pc::InputEvent> events; // every event delivered
    size_t next_replayed = 0;
    int held = -1; // the arrow held, or -1
    bool started = false, in_loss = false;
    std::string last_screen;
    int clears = 0;
    Outcome outcome = Outcome::failed;
    uint32_t loss_at = 0;
    std::string failure;
    Milestones seen;
};

const Options* opts;
Run* run;

void send(uint32_t retrace, pc::InputEvent::Kind kind, uint8_t key) {
    pc::InputEvent e;
    e.frame = retrace;
    e.kind = kind;
    e.key = key;
    session::deliver(e);
    run->events.push_back(e);
}

void hold(uint32_t retrace, int way) {
    if (way == run->held) return;
    if (run->held >= 0) send(retrace, pc::InputEvent::Kind::release, way_key[run->held]);
    if (way >= 0) send(retrace, pc::InputEvent::Kind::press, way_key[way]);
    run->held = way;
}

void finish(Outcome outcome, uint32_t retrace) {
    run->outcome = outcome;
    run->seen.end = retrace;
    pc::request_leave();
}

void watch_screens(uint32_t retrace) {
    const std::string screen = current_screen;
    Milestones& m = run->seen;
    if (screen == run->last_screen) {
        if (screen == "level_clear") m.clear_last.back() = retrace;
        if (screen == "intermission") m.intermission_last = retrace;
        return;
    }
    run->last_screen = screen;
    if (screen == "round" && m.first_round == 0) m.first_round = retrace;
    if (screen == "level_clear") {
        ++run->clears;
        m.clear_first.push_back(retrace);
        m.clear_last.push_back(retrace);
        m.score = game_state.score;
    }
    if (screen == "intermission") {
        m.intermission_first = retrace;
        m.intermission_last = retrace;
    }
    if (screen == "round" && run->clears == opts->levels && m.next_round == 0)
        m.next_round = retrace;
    if (screen == "game_over") run->failure = "the game was lost";
}

int way_of_key(uint8_t key) {
    for (int w = 0; w < way_count; ++w) {
        if (way_key[w] == key) return w;
    }
    return -1;
}

// Counts a life lost once, when the death sequence starts; true at that retrace.
bool loss_starts() {
    if (std::string(current_screen) != "round" || player_state.death_state == player_alive) {
        run->in_loss = false;
        return false;
    }
    if (run->in_loss) return false;
    run->in_loss = true;
    ++run->seen.lives_lost;
    return true;
}

// The stretch of an earlier attempt played again as it was.
void replay_events(uint32_t retrace) {
    while (run->next_replayed < run->replay.size() &&
           run->replay[run->next_replayed].frame == retrace) {
        const pc::InputEvent& e = run->replay[run->next_replayed++];
        session::deliver(e);
        run->events.push_back(e);
        const bool down = e.kind == pc::InputEvent::Kind::press;
        if (e.key == scan_space) {
            if (down)
                run->seen.space = retrace;
            else
                run->started = true;
            continue;
        }
        const int way = way_of_key(e.key);
        if (down)
            run->held = way;
        else if (run->held == way)
            run->held = -1;
    }
    loss_starts();
}

void on_retrace(uint32_t retrace) {
    watch_screens(retrace);
    Milestones& m = run->seen;
    if (retrace >= opts->limit) {
        run->failure = "no clear within the retrace limit";
        finish(Outcome::failed, retrace);
        return;
    }
    if (!run->failure.empty()) {
        finish(Outcome::failed, retrace);
        return;
    }
    if (m.next_round != 0 && retrace + 1 >= m.next_round + opts->tail) {
        finish(Outcome::cleared, retrace);
        return;
    }
    if (retrace < run->replay_until) {
        replay_events(retrace);
        return;
    }
    const std::string screen = current_screen;
    if (!run->started) {
        if (retrace == opts->start) {
            if (screen != "cast") {
                run->failure = "the cast screen does not run at retrace " +
                               std::to_string(opts->start) + " (" + screen + ")";
                finish(Outcome::failed, retrace);
                return;
            }
            m.space = retrace;
            send(retrace, pc::InputEvent::Kind::press, scan_space);
        } else if (m.space != 0 && retrace == m.space + 1) {
            send(retrace, pc::InputEvent::Kind::release, scan_space);
            run->started = true;
        }
        return;
    }
    if (screen != "round") {
        hold(retrace, -1); // nothing else reads the arrows; no key waits for the next round
        return;
    }
    if (m.next_round != 0) return; // the tail: the last round is left to itself
    if (loss_starts() && retrace > run->losses_accepted_until) {
        run->outcome = Outcome::life_lost;
        run->loss_at = retrace;
        run->seen.end = retrace;
        pc::request_leave();
        return;
    }
    if (player_state.death_state != player_alive) return;
    if (!board.built) build_board();
    const int way = choose_way();
    if (way >= 0) hold(retrace, way);
}

// Plays one game; `r` holds the replay and receives the outcome.
void play(Run& r) {
    run = &r;
    session::reset_session();
    board.built = false;
    session::set_input_hook(on_retrace);
    const std::string frames = std::to_string(opts->limit + 1);
    std::vector<const char*> argv = {"glouto", "--headless", "--frames", frames.c_str()};
    if (!opts->trace.empty()) argv.insert(argv.end(), {"--trace", opts->trace.c_str()});
    // The program's farewell goes to stdout; keep the tool's report apart from it.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY);
    if (saved >= 0 && quiet >= 0) dup2(quiet, STDOUT_FILENO);
    session::run_program(static_cast<int>(argv.size()), argv.data(), glouto_main);
    std::fflush(stdout);
    if (saved >= 0 && quiet >= 0) dup2(saved, STDOUT_FILENO);
    if (quiet >= 0) close(quiet);
    if (saved >= 0) close(saved);
}

// ---------------------------------------------------------------------------------------------
// The script.

bool write_script(const Options& o, const Run& r, int argc, char** argv) {
    FILE* f = std::fopen(o.out.c_str(), "w");
    if (f == nullptr) return false;
    const Milestones& m = r.seen;
    std::string command = "glouto_autoplay";
    for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
    std::fprintf(f, "# Made by tools/autoplay (cmake -DGLOUTO_AUTOPLAY=ON), which chooses the\n");
    std::fprintf(f, "# arrow key of every frame; replay it with glouto --play:\n#   %s\n",
                 command.c_str());
    std::fprintf(f, "# Space at retrace %u starts a game; its first round shows from retrace %u.\n",
                 m.space, m.first_round);
    for (size_t i = 0; i < m.clear_first.size(); ++i) {
        std::fprintf(f,
                     "# Level %zu cleared: level_clear at retraces %u..%u, the pause to %u, the\n"
                     "#   wall flash from %u.\n",
                     i, m.clear_first[i], m.clear_last[i], m.clear_first[i] + 69,
                     m.clear_first[i] + 70);
    }
    if (m.intermission_first != 0) {
        std::fprintf(f,
                     "# Intermission at retraces %u..%u: the scene to %u, then the wait for the\n"
                     "#   end of its tune's pass.\n",
                     m.intermission_first, m.intermission_last, m.intermission_first + 631);
    }
    std::fprintf(f, "# Level %zu's first round shows from retrace %u; the input ends before it.\n",
                 m.clear_first.size(), m.next_round);
    std::fprintf(f, "# Lives lost: %d. Score at the last clear: %u. Run for %u retraces.\n",
                 m.lives_lost, m.score, m.end);
    for (const pc::InputEvent& e : r.events) {
        if (m.next_round != 0 && e.frame >= m.next_round) break;
        std::fprintf(f, "%s\n", session::format_event(e).c_str());
    }
    return std::fclose(f) == 0;
}

bool parse_number(const char* text, uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v == 0 || v > 10000000ul) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        uint32_t n = 0;
        if (a == "--out" || a == "--trace") {
            (a == "--out" ? o.out : o.trace) = v;
            continue;
        }
        if (!parse_number(v, n)) return false;
        if (a == "--levels")
            o.levels = static_cast<int>(n);
        else if (a == "--start")
            o.start = n;
        else if (a == "--tail")
            o.tail = n;
        else if (a == "--limit")
            o.limit = n;
        else if (a == "--retries")
            o.retries = static_cast<int>(n);
        else if (a == "--hunt")
            hunting = n != 0;
        else if (a == "--seed")
            seed = n;
        else
            return false;
    }
    return o.levels > 0 && !o.out.empty();
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: glouto_autoplay --levels N --out FILE [--start F] "
                     "[--tail F] [--limit F] [--retries K] [--trace FILE] [--hunt 1] [--seed S]\n");
        return 2;
    }
    opts = &o;
    constexpr uint32_t first_step_back = 60;
    Run best;
    uint32_t accepted = 0, frontier = 0, step_back = first_step_back;
    int attempts_here = 0, attempts = 0;
    for (;;) {
        Run r;
        r.replay = best.events;
        r.replay_until = best.replay_until;
        r.losses_accepted_until = accepted;
        std::erase_if(r.replay, [&](const pc::InputEvent& e) { return e.frame >= r.replay_until; });
        choices = Choices{};
        choices.state = static_cast<uint32_t>(attempts) * 2654435761u + 1;
        choices.margin = 10 + 4 * (attempts_here % 4);
        choices.noise = attempts_here == 0 ? 0 : 8 + 4 * (attempts_here % 5);
        if (seed != 0) {
            choices.state ^= seed * 40503u;
            choices.noise = std::max(choices.noise, 4);
        }
        play(r);
        ++attempts;
        if (r.outcome == Outcome::cleared) {
            best = r;
            break;
        }
        if (r.outcome == Outcome::failed) {
            std::fprintf(stderr, "glouto_autoplay: %s (attempt %d)\n", r.failure.c_str(), attempts);
            return 1;
        }
        // A life was lost: play again from a while before it, with other choices, going further
        // back the longer no attempt gets past the latest loss.
        if (r.loss_at > frontier) {
            frontier = r.loss_at;
            attempts_here = 0;
            step_back = first_step_back;
        }
        ++attempts_here;
        if (attempts_here % 8 == 0) step_back *= 2;
        std::fprintf(stderr, "life lost at retrace %u; attempt %d from retrace %u\n", r.loss_at,
                     attempts_here, r.loss_at > step_back ? r.loss_at - step_back : 1);
        best = r;
        if (attempts_here > o.retries) {
            // Accept this loss: replay up to it and play on.
            accepted = r.loss_at;
            best.replay_until = r.loss_at + 1;
            attempts_here = 0;
            step_back = first_step_back;
            continue;
        }
        const uint32_t cut = r.loss_at > step_back ? r.loss_at - step_back : 1;
        best.replay_until = std::max(cut, best.seen.first_round);
    }
    if (!write_script(o, best, argc, argv)) {
        std::fprintf(stderr, "glouto_autoplay: %s: cannot be written\n", o.out.c_str());
        return 1;
    }
    const Milestones& m = best.seen;
    std::printf("%d level(s) cleared in %d attempt(s); lives lost %d; next round at retrace %u; "
                "run for %u retraces\n",
                static_cast<int>(m.clear_first.size()), attempts, m.lives_lost, m.next_round,
                m.end);
    return 0;
}
