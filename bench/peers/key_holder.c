/* Holds the keys Murivo holds, and nothing else: on the display named as its argument (else DISPLAY) it
 * grabs F10, F9, F7, F6 and F4, and F10, F6, F7 and F11 with Ctrl, on the root window, each for every
 * state of Caps Lock and Num Lock, as Murivo's hotkeys do; then it waits until it is ended. A server
 * checks the grabs on its root window at every press of a button or key, whoever sends it. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

int main(int argc, char** argv) {
    xcb_connection_t* c = xcb_connect(argc > 1 ? argv[1] : NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "key_holder: cannot connect to the X display\n");
        xcb_disconnect(c);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    static const struct {
        xcb_keysym_t keysym;
        uint16_t modifiers;
    } keys[] = {{0xffc7, 0},
                {0xffc6, 0},
                {0xffc4, 0},
                {0xffc3, 0},
                {0xffc1, 0},
                {0xffc7, XCB_MOD_MASK_CONTROL},
                {0xffc3, XCB_MOD_MASK_CONTROL},
                {0xffc4, XCB_MOD_MASK_CONTROL},
                {0xffc8, XCB_MOD_MASK_CONTROL}};
    /* Caps Lock is Lock; Num Lock is Mod2 on the usual keyboard map. */
    static const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                     XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    int held = 0;
    for (size_t k = 0; k < sizeof keys / sizeof *keys; ++k) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keys[k].keysym);
        if (codes == NULL) {
            continue;
        }
        for (size_t l = 0; l < sizeof locks / sizeof *locks; ++l) {
            xcb_grab_key(c, 1, root, keys[k].modifiers | locks[l], codes[0], XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC);
            ++held;
        }
        free(codes);
    }
    xcb_key_symbols_free(symbols);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("%d\n", held);
    fflush(stdout);
    pause(); /* until a signal ends it; the server lets the grabs go with the connection */
    xcb_disconnect(c);
    return 0;
}
