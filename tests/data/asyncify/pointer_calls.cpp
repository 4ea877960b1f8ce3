// A fixture of the pointer-call check (tools/asyncify): the page's yield reached through each kind
// of call by pointer that the check must refuse, and through the calls it must let pass. Built
// by the browser build as an object, never linked.
extern "C" void glouto_web_yield();

namespace fixture {

void yields() {
    glouto_web_yield();
}

// Passes: called directly, and through the exception trampoline.
void waits() {
    yields();
}

// Refused: its address is kept in a pointer and called through it.
void hooked() {
    yields();
}
void (*volatile hook)() = hooked;

// Refused: a virtual function, its address in the vtable.
struct Screen {
    virtual ~Screen();
    virtual void run();
};
Screen::~Screen() = default;
void Screen::run() {
    yields();
}

// Passes: listed, and its caller is in the add list.
void game(int) {
    yields();
}
[[gnu::noinline]] void run_listed(void (*main)(int), int n) {
    main(n);
}

// Passes: listed, and the link inlined its caller into main, which is in the add list.
void inlined_game(int) {
    yields();
}
[[gnu::noinline]] void run_inlined(void (*main)(int), int n) {
    main(n);
}

// Refused: listed, but its caller is not in the add list.
void other_game(int) {
    yields();
}
[[gnu::noinline]] void run_unlisted(void (*main)(int), int n) {
    main(n);
}

// Refused: listed, but it reaches no yield.
void quiet(int) {}
[[gnu::noinline]] void run_quiet(void (*f)(int), int n) {
    f(n);
}

} // namespace fixture

int main(int argc, char**) {
    using namespace fixture;
    try {
        waits();
    } catch (...) {
        return 1;
    }
    hook();
    Screen* screen = new Screen;
    screen->run();
    delete screen;
    run_listed(game, argc);
    run_inlined(inlined_game, argc);
    run_unlisted(other_game, argc);
    run_quiet(quiet, argc);
    return 0;
}
