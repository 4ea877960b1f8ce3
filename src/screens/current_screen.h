// Which screen is running now, innermost first, as traces name it.
#pragma once

extern const char* current_screen;

// Marks a screen for as long as it runs; restores the outer screen's name on the way out.
class ScreenScope {
  public:
    explicit ScreenScope(const char* name) : outer_(current_screen) { current_screen = name; }
    ~ScreenScope() { current_screen = outer_; }
    ScreenScope(const ScreenScope&) = delete;
    ScreenScope& operator=(const ScreenScope&) = delete;

  private:
    const char* outer_;
};
