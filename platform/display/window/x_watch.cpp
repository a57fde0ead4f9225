#include "platform/display/window/x_watch.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/host/environment.hpp"

namespace platform {
namespace {

// What Xlib's handlers, which get no pointer of ours, know of the window.
struct XWatch {
  ::Window window = 0;
  std::string displayName;
  XErrorHandler previous = nullptr;
  bool windowGone = false;      // destroyed by another client
  bool connectionLost = false;  // the X server went away
};
XWatch g_x;

// Another client destroyed the window: every request about it fails from
// then on. Xlib's own handler would print the error and exit.
extern "C" int OnXError(::Display* display, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && g_x.window != 0 &&
      error->resourceid == g_x.window) {
    g_x.windowGone = true;
    return 0;
  }
  return g_x.previous ? g_x.previous(display, error) : 0;
}

EndRunFunction g_endRun = nullptr;  // the program's

// Xlib exits once this returns, and the exit's teardown would wait on the
// dead connection; so the run ends here, with the window left alone.
extern "C" [[noreturn]] int OnXConnectionLost(::Display*) {
  g_x.connectionLost = true;
  g_endRun(1, "lost the connection to the X display " + Quoted(g_x.displayName));
  std::abort();  // never reached: the program's EndRun does not return
}

// Xlib's write to a server that has gone would raise SIGPIPE and end the run
// by that signal before the loss could be said; ignored, the write fails and
// Xlib calls OnXConnectionLost. Taken again once the window is closed.
struct sigaction g_pipeBefore {};
bool g_pipeIgnored = false;

}  // namespace

void WatchXConnection(EndRunFunction endRun) {
  g_endRun = endRun;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  g_pipeIgnored = sigaction(SIGPIPE, &ignore, &g_pipeBefore) == 0;
  const char* name = XDisplayName(nullptr);
  g_x.displayName = name ? name : "";
  XSetIOErrorHandler(OnXConnectionLost);
}

void WatchXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const char* name = DisplayString(info.info.x11.display);
  g_x = XWatch{info.info.x11.window, name ? name : "", nullptr, false, false};
  g_x.previous = XSetErrorHandler(OnXError);
}

bool XWindowGone() { return g_x.windowGone || g_x.connectionLost; }

void StopWatchingXConnection() {
  if (g_pipeIgnored) sigaction(SIGPIPE, &g_pipeBefore, nullptr);
  g_pipeIgnored = false;
}

}  // namespace platform
