// SDL's functions as the host calls them: the header that the window, its sound and its pad
// include instead of <SDL.h>. When the build loads SDL (GLOUTO_LIBRARIES_LOADED), each function's
// name in namespace host is its entry in one table, filled by host::load_sdl(); an unqualified
// call from the host's code finds that entry before SDL's own declaration, so the same call goes
// through the table there and straight to SDL in a build that links it. A call of a function
// missing from the list below fails the loading build's link, as SDL is not linked there: a new
// SDL call is one more line in GLOUTO_SDL_FUNCTIONS.
#pragma once
#include <SDL.h>

#if GLOUTO_LIBRARIES_LOADED
// SDL_syswm.h declares it too, and brings X11's headers with it: only desktop.cpp includes that.
struct SDL_SysWMinfo;
// The table below takes the type of each function in the list with decltype, so this one has to be
// declared before the list is expanded, even in files that never call it. The forward declaration
// of SDL_SysWMinfo is enough, since only a pointer to it is passed. C linkage makes this the same
// function as the one in SDL_syswm.h, so a file may see both declarations, provided that the
// return and parameter types agree.
extern "C" SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);
#endif

// Every function of SDL the host calls (SDL_BlitScaled is SDL's macro for SDL_UpperBlitScaled).
#define GLOUTO_SDL_FUNCTIONS(X)                                                                    \
    X(SDL_AllocFormat)                                                                             \
    X(SDL_ClearQueuedAudio)                                                                        \
    X(SDL_CloseAudioDevice)                                                                        \
    X(SDL_CreateRGBSurfaceWithFormat)                                                              \
    X(SDL_CreateRenderer)                                                                          \
    X(SDL_CreateTexture)                                                                           \
    X(SDL_CreateWindow)                                                                            \
    X(SDL_Delay)                                                                                   \
    X(SDL_DestroyRenderer)                                                                         \
    X(SDL_DestroyTexture)                                                                          \
    X(SDL_DestroyWindow)                                                                           \
    X(SDL_FillRect)                                                                                \
    X(SDL_FreeFormat)                                                                              \
    X(SDL_FreeSurface)                                                                             \
    X(SDL_GameControllerClose)                                                                     \
    X(SDL_GameControllerGetAxis)                                                                   \
    X(SDL_GameControllerGetButton)                                                                 \
    X(SDL_GameControllerGetJoystick)                                                               \
    X(SDL_GameControllerOpen)                                                                      \
    X(SDL_GetCurrentVideoDriver)                                                                   \
    X(SDL_GetDisplayBounds)                                                                        \
    X(SDL_GetDisplayUsableBounds)                                                                  \
    X(SDL_GetError)                                                                                \
    X(SDL_GetKeyName)                                                                              \
    X(SDL_GetQueuedAudioSize)                                                                      \
    X(SDL_GetRendererOutputSize)                                                                   \
    X(SDL_GetScancodeName)                                                                         \
    X(SDL_GetWindowBordersSize)                                                                    \
    X(SDL_GetWindowDisplayIndex)                                                                   \
    X(SDL_GetWindowPosition)                                                                       \
    X(SDL_GetWindowSize)                                                                           \
    X(SDL_GetWindowSurface)                                                                        \
    X(SDL_GetWindowWMInfo)                                                                         \
    X(SDL_Init)                                                                                    \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_IsGameController)                                                                        \
    X(SDL_JoystickClose)                                                                           \
    X(SDL_JoystickGetAxis)                                                                         \
    X(SDL_JoystickGetButton)                                                                       \
    X(SDL_JoystickGetHat)                                                                          \
    X(SDL_JoystickInstanceID)                                                                      \
    X(SDL_JoystickNumAxes)                                                                         \
    X(SDL_JoystickNumButtons)                                                                      \
    X(SDL_JoystickNumHats)                                                                         \
    X(SDL_JoystickOpen)                                                                            \
    X(SDL_LockSurface)                                                                             \
    X(SDL_LogSetOutputFunction)                                                                    \
    X(SDL_MapRGB)                                                                                  \
    X(SDL_MapRGBA)                                                                                 \
    X(SDL_NumJoysticks)                                                                            \
    X(SDL_OpenAudioDevice)                                                                         \
    X(SDL_PauseAudioDevice)                                                                        \
    X(SDL_PollEvent)                                                                               \
    X(SDL_PumpEvents)                                                                              \
    X(SDL_QueueAudio)                                                                              \
    X(SDL_Quit)                                                                                    \
    X(SDL_QuitSubSystem)                                                                           \
    X(SDL_RenderClear)                                                                             \
    X(SDL_RenderCopy)                                                                              \
    X(SDL_RenderPresent)                                                                           \
    X(SDL_SetHint)                                                                                 \
    X(SDL_SetRenderDrawColor)                                                                      \
    X(SDL_SetWindowBordered)                                                                       \
    X(SDL_SetWindowFullscreen)                                                                     \
    X(SDL_SetWindowIcon)                                                                           \
    X(SDL_SetWindowMinimumSize)                                                                    \
    X(SDL_SetWindowPosition)                                                                       \
    X(SDL_SetWindowSize)                                                                           \
    X(SDL_SetWindowTitle)                                                                          \
    X(SDL_ShowWindow)                                                                              \
    X(SDL_UnlockSurface)                                                                           \
    X(SDL_UpdateTexture)                                                                           \
    X(SDL_UpdateWindowSurface)                                                                     \
    X(SDL_UpperBlitScaled)                                                                         \
    X(SDL_WaitEventTimeout)

#if GLOUTO_LIBRARIES_LOADED
namespace host {

// One pointer for each name in the list. For SDL_Delay the macro gives `decltype(&::SDL_Delay)
// SDL_Delay = nullptr;`, so the pointer's type follows SDL's own header and no signature is
// written by hand. decltype does not evaluate its operand, so naming the function here asks
// nothing of the linker. The leading :: picks SDL's global declaration and not the member of the
// same name being declared. Entries start null, so a function can be called only after its entry
// has been filled.
struct SdlFunctions {
#define GLOUTO_SDL_POINTER(name) decltype(&::name) name = nullptr;
    GLOUTO_SDL_FUNCTIONS(GLOUTO_SDL_POINTER)
#undef GLOUTO_SDL_POINTER
};
// Only a declaration: the program needs exactly one definition of the table in a source file.
// Files that include this header then share that object, so filling it once serves them all. The
// references made below are bound to its members, not to the values in them, so they can be set up
// while the pointers are still null and see whatever is stored there later.
extern SdlFunctions sdl_functions;

// Each name its entry: a variable, so that a call finds no other by its arguments' types.
#define GLOUTO_SDL_ENTRY(name) inline decltype(&::name)& name = sdl_functions.name;
// For SDL_Delay this gives a reference host::SDL_Delay to sdl_functions.SDL_Delay. A call
// SDL_Delay(10) inside host, or in a namespace nested in it, finds that name first and calls
// through the pointer stored at that moment. A copy of the pointer in place of the reference would
// keep the null it had at the start. `inline` lets many source files include these definitions and
// still have one variable for each name. A call written ::SDL_Delay goes past the table to SDL's
// own declaration, which the loading build cannot link.
GLOUTO_SDL_FUNCTIONS(GLOUTO_SDL_ENTRY)
#undef GLOUTO_SDL_ENTRY

} // namespace host
#endif
