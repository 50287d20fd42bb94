// parent-window: stands in for the application's window. Maps a plain top-level window named
// "parent-window" and keeps it until the process is killed.
#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "parent-window: cannot open the display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 200, 0, 0, 0);
    XStoreName(display, window, "parent-window");
    XMapWindow(display, window);
    XSync(display, False);
    for (;;)
        pause();
}
