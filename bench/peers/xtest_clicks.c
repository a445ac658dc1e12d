/* The limit for synthetic clicks on X11: reads "x y" lines from standard input, then, on one xcb
 * connection of its own (to the display named as its argument, else DISPLAY), sends each as an XTEST
 * move, press and release of button 1, flushing after every click. Nothing else: no toolkit, no events
 * read, no replies waited for.
 *
 * With --answered first, it waits after each click for the same answer as Murivo's pacing by the program
 * drawn in does, in the least work that takes: it asks the point's pixel and pings the program under the
 * point (_NET_WM_PING, where the window says it takes it) with the click, and waits for the answer and for
 * drawing at the point (DAMAGE) reported after the click that changed its pixel. Which window is under the
 * point, and whether it takes pings, is asked again only when the root's windows changed. */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t a = reply != NULL ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return a;
}

/* Sequence numbers go round: a is at or past b when the distance from b to a is less than half of them. */
static int atOrPast(uint32_t a, uint32_t b) {
    return (int32_t)(a - b) >= 0;
}

struct Answering {
    xcb_atom_t protocols, ping;
    uint8_t damageEvent;
    xcb_window_t frame; /* the top-level window under the clicks */
    int frameKnown;     /* asked since the root's windows last changed */
    int pings;          /* whether it takes pings */
    uint32_t nextPing;
    long unanswered; /* clicks whose answer did not come within a second */
};

static void setUp(xcb_connection_t* c, xcb_window_t root, struct Answering* a) {
    memset(a, 0, sizeof *a);
    a->protocols = atom(c, "WM_PROTOCOLS");
    a->ping = atom(c, "_NET_WM_PING");
    a->nextPing = 0x50000000u;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (damage != NULL && damage->present) {
        free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
        a->damageEvent = damage->first_event;
        xcb_damage_create(c, xcb_generate_id(c), root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    }
    /* Pongs come to the root window, to the clients that ask for its substructure's events. */
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
}

static int takesPings(xcb_connection_t* c, xcb_window_t window, const struct Answering* a) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, a->protocols, XCB_ATOM_ATOM, 0, 32), NULL);
    int pings = 0;
    if (reply != NULL && reply->format == 32) {
        const xcb_atom_t* atoms = xcb_get_property_value(reply);
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) {
            pings = pings || atoms[i] == a->ping;
        }
    }
    free(reply);
    return pings;
}

static uint32_t pixelOf(xcb_get_image_reply_t* image) {
    uint32_t pixel = 0;
    if (image != NULL && xcb_get_image_data_length(image) > 0) {
        const int length = xcb_get_image_data_length(image);
        memcpy(&pixel, xcb_get_image_data(image), (size_t)(length < 4 ? length : 4));
    }
    free(image);
    return pixel;
}

static xcb_get_image_cookie_t readPoint(xcb_connection_t* c, xcb_window_t root, int x, int y) {
    return xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, (int16_t)x, (int16_t)y, 1, 1, ~0u);
}

static uint32_t ping(xcb_connection_t* c, xcb_window_t window, struct Answering* a) {
    xcb_client_message_event_t message;
    memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = a->protocols;
    message.data.data32[0] = a->ping;
    message.data.data32[1] = ++a->nextPing;
    message.data.data32[2] = window;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&message);
    return a->nextPing;
}

/* Whether an event says that the windows on the root were made, moved, restacked or went. */
static int structureChanged(uint8_t type) {
    return type == XCB_CREATE_NOTIFY || type == XCB_DESTROY_NOTIFY || type == XCB_UNMAP_NOTIFY ||
           type == XCB_MAP_NOTIFY || type == XCB_REPARENT_NOTIFY || type == XCB_CONFIGURE_NOTIFY ||
           type == XCB_CIRCULATE_NOTIFY || type == XCB_GRAVITY_NOTIFY;
}

/* After a click at (x, y) whose last request had the sequence number after (not flushed yet): the window
 * under the point, asked only when the root's windows changed since; the point's pixel asked and the
 * program pinged in the click's own flush; then drawing reported at the point after the click, whose
 * pixel, read then, differs, and the ping's answer. Where nothing can show the drawing, three pings one
 * after the other, each sent when the one before is answered. */
static void awaitAnswer(xcb_connection_t* c, xcb_window_t root, int x, int y, uint32_t after,
                        struct Answering* a) {
    if (!a->frameKnown) {
        xcb_flush(c);
        xcb_translate_coordinates_reply_t* where = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, root, root, (int16_t)x, (int16_t)y), NULL);
        a->frame = where != NULL ? where->child : XCB_WINDOW_NONE;
        free(where);
        a->pings = a->frame != XCB_WINDOW_NONE && takesPings(c, a->frame, a);
        a->frameKnown = 1;
    }
    if (a->frame == XCB_WINDOW_NONE) {
        xcb_flush(c);
        return; /* the desktop: nobody to wait for */
    }
    const xcb_get_image_cookie_t beforeRead = readPoint(c, root, x, y);
    int pingsLeft = a->pings ? (a->damageEvent != 0 ? 1 : 3) : 0;
    uint32_t serial = pingsLeft > 0 ? ping(c, a->frame, a) : 0;
    xcb_flush(c);
    const uint32_t before = pixelOf(xcb_get_image_reply(c, beforeRead, NULL));
    int shown = a->damageEvent == 0;
    while (pingsLeft > 0 || !shown) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (event == NULL) {
            if (xcb_connection_has_error(c)) {
                return;
            }
            struct pollfd readable = {xcb_get_file_descriptor(c), POLLIN, 0};
            if (poll(&readable, 1, 1000) == 0) {
                ++a->unanswered; /* the next click goes out anyway, as Murivo's would */
                return;
            }
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (a->damageEvent != 0 && type == a->damageEvent + XCB_DAMAGE_NOTIFY && !shown) {
            const xcb_damage_notify_event_t* damage = (const xcb_damage_notify_event_t*)event;
            const xcb_rectangle_t* r = &damage->area;
            if (atOrPast(event->full_sequence, after) && x >= r->x && y >= r->y && x < r->x + r->width &&
                y < r->y + r->height) {
                shown = pixelOf(xcb_get_image_reply(c, readPoint(c, root, x, y), NULL)) != before;
            }
        } else if (type == XCB_CLIENT_MESSAGE && pingsLeft > 0) {
            const xcb_client_message_event_t* message = (const xcb_client_message_event_t*)event;
            if (message->type == a->protocols && message->format == 32 &&
                message->data.data32[0] == a->ping && message->data.data32[1] == serial && --pingsLeft > 0) {
                serial = ping(c, a->frame, a);
                xcb_flush(c);
            }
        } else if (structureChanged(type)) {
            a->frameKnown = 0;
        }
        free(event);
    }
}

int main(int argc, char** argv) {
    int answered = 0;
    int arg = 1;
    if (arg < argc && strcmp(argv[arg], "--answered") == 0) {
        answered = 1;
        ++arg;
    }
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
    xcb_connection_t* c = xcb_connect(arg < argc ? argv[arg] : NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "xtest_clicks: cannot connect to the X display\n");
        free(points);
        xcb_disconnect(c);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    struct Answering answering;
    if (answered) {
        setUp(c, root, &answering);
    }
    for (size_t i = 0; i < count; ++i) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, (int16_t)points[i][0],
                            (int16_t)points[i][1], 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        const xcb_void_cookie_t release =
            xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (answered) {
            awaitAnswer(c, root, points[i][0], points[i][1], release.sequence, &answering);
        } else {
            xcb_flush(c);
        }
    }
    if (answered && answering.unanswered > 0) {
        fprintf(stderr, "xtest_clicks: %ld clicks were not answered within a second\n", answering.unanswered);
    }
    /* A round trip, so that everything sent has been taken by the server before the connection closes. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    xcb_disconnect(c);
    free(points);
    return 0;
}
