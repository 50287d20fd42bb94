// window-checksum WINDOW ROWS: prints a checksum of the top ROWS rows of pixels of a window, or
// "blank" while they are all of one colour (not drawn yet), so that a test can wait until the
// window has drawn a change (GTK drops keys sent to a widget it has not drawn yet).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: window-checksum WINDOW ROWS\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "window-checksum: cannot open the display\n");
        return 1;
    }
    Window window = strtoul(argv[1], NULL, 0);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 1;
    int rows = atoi(argv[2]);
    if (rows > attributes.height)
        rows = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, rows, AllPlanes, ZPixmap);
    if (!image)
        return 1;
    unsigned long long hash = 14695981039346656037ULL;  // FNV-1a
    unsigned long first = XGetPixel(image, 0, 0);
    int uniform = 1;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            uniform = uniform && pixel == first;
            hash = (hash ^ pixel) * 1099511628211ULL;
        }
    if (uniform)
        printf("blank\n");
    else
        printf("%016llx\n", hash);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
