/* The limit for synthetic clicks on X11: reads "x y" lines from standard input, then, on one xcb
 * connection of its own (to the display named as its argument, else DISPLAY), sends each as an XTEST
 * move, press and release of button 1, flushing after every click. Nothing else: no toolkit, no events
 * read, no replies waited for. */
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

int main(int argc, char** argv) {
    size_t capacity = 1024;
    size_t count = 0;
    int(*points)[2] = malloc(capacity * sizeof *points);
    int x = 0;
    int y = 0;
    while (points != NULL && scanf("%d %d", &x, &y) == 2) {
        if (count == capacity) {
            capacity *= 2;
            int(*grown)[2] = realloc(points, capacity * sizeof *points);
            if (grown == NULL) {
                break;
            }
            points = grown;
        }
        points[count][0] = x;
        points[count][1] = y;
        ++count;
    }
    if (points == NULL) {
        return 1;
    }
    xcb_connection_t* c = xcb_connect(argc > 1 ? argv[1] : NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "xtest_clicks: cannot connect to the X display\n");
        free(points);
        xcb_disconnect(c);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (size_t i = 0; i < count; ++i) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, (int16_t)points[i][0],
                            (int16_t)points[i][1], 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    /* A round trip, so that everything sent has been taken by the server before the connection closes. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    xcb_disconnect(c);
    free(points);
    return 0;
}
