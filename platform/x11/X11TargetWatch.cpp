#include "platform/x11/X11TargetWatch.h"

#include "platform/x11/X11Pointer.h"
#include "platform/x11/XcbReply.h"

#include <xcb/damage.h>
#include <xcb/xcbext.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace murivo::platform::x11 {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Sequence numbers go round: a is at or past b when the distance from b to a is less than half of them.
bool atOrPast(std::uint32_t a, std::uint32_t b) {
    return std::int32_t(a - b) >= 0;
}

} // namespace

X11TargetWatch::X11TargetWatch(xcb_connection_t* clicks, xcb_window_t root, IdRange own,
                               std::chrono::microseconds leastDwell)
    : m_connection(clicks)
    , m_root(root)
    , m_own(own)
    , m_leastDwell(leastDwell) {
    m_protocols = atom("WM_PROTOCOLS");
    m_ping = atom("_NET_WM_PING");
    m_wmState = atom("WM_STATE");
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (damage != nullptr && damage->present != 0) {
        const XcbReply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        if (version) {
            m_damageEvent = damage->first_event;
        }
    }
}

X11TargetWatch::~X11TargetWatch() {
    if (m_depth > 0) {
        m_depth = 1;
        end();
    }
}

xcb_atom_t X11TargetWatch::atom(const char* name) const {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void X11TargetWatch::select(bool watching) {
    // Pongs come to the root window, to the clients that ask for its substructure's events (GTK sends
    // them so) or for its own structure's (Qt does).
    const std::uint32_t mask =
        watching ? std::uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY) : 0u;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    if (m_damageEvent != 0) {
        if (watching) {
            m_damage = xcb_generate_id(m_connection);
            xcb_damage_create(m_connection, m_damage, m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        } else if (m_damage != 0) {
            xcb_damage_destroy(m_connection, m_damage);
            m_damage = 0;
        }
    }
    xcb_flush(m_connection);
}

void X11TargetWatch::begin() {
    if (m_depth++ > 0) {
        return;
    }
    m_clients.clear(); // windows come and go between runs
    m_stackingKnown = false;
    forgetPending();
    m_strokeFrame.reset();
    select(true);
}

void X11TargetWatch::end() {
    if (m_depth == 0 || --m_depth > 0) {
        return;
    }
    forgetPending();
    select(false);
    // What came meanwhile is of no use to the next run.
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
    }
}

std::chrono::microseconds X11TargetWatch::showingBound() const {
    // A program that showed its clicks lately is waited for long (a click of it that does not show is one
    // it has not handled yet, on a busy machine); one that shows nothing, for a few times its usual time.
    if (m_showsClicks >= 0.5) {
        return std::clamp(m_showing * 8, microseconds(milliseconds(20)), microseconds(milliseconds(500)));
    }
    return std::clamp(m_showing * 4, microseconds(milliseconds(5)), microseconds(milliseconds(200)));
}

void X11TargetWatch::learn(Clock::duration took) {
    const microseconds time = duration_cast<microseconds>(took);
    // Up at once to a longer time, slowly down to a shorter one.
    m_showing = time > m_showing ? time : m_showing - (m_showing - time) / 8;
}

void X11TargetWatch::learnShown(bool shown) {
    m_showsClicks += ((shown ? 1.0 : 0.0) - m_showsClicks) / 4;
}

void X11TargetWatch::sent(Input input, Point where) {
    if (m_depth == 0) {
        return;
    }
    Pending pending;
    pending.input = input;
    pending.pingsLeft = input == Input::Click || input == Input::Release ? 3 : 1;
    pending.where = {protocolCoordinate(where.x), protocolCoordinate(where.y)};
    pending.sentAt = Clock::now();
    const bool inStroke = (input == Input::Move || input == Input::Release) && m_strokeFrame;
    if (inStroke) {
        // The stroke stays in the window it began in; its client is known.
        pending.frame = *m_strokeFrame;
        Client& client = clientOf(*m_strokeFrame);
        // A request after the input, whose number tells drawing after it from drawing before.
        const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(m_connection);
        xcb_discard_reply(m_connection, marker.sequence);
        pending.after = marker.sequence - 1;
        forgetPending();
        m_pending = pending;
        m_pending->beforeRead = readPoint();
        sendPing(client);
    } else {
        // The window under the point from the stacking already known, so that the first ping goes out with
        // the click.
        while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
            handle(event.get());
        }
        pending.frame = topLevelAt(pending.where);
        const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(m_connection);
        xcb_discard_reply(m_connection, marker.sequence);
        pending.after = marker.sequence - 1;
        forgetPending();
        m_pending = pending;
        m_pending->beforeRead = readPoint();
        if (input == Input::Press) {
            m_strokeFrame = *pending.frame;
        }
        sendPing(clientOf(*pending.frame));
    }
    if (input == Input::Release) {
        m_strokeFrame.reset();
    }
    xcb_flush(m_connection);
}

X11TargetWatch::Client& X11TargetWatch::clientOf(xcb_window_t frame) {
    if (const auto known = m_clients.find(frame); known != m_clients.end()) {
        return known->second;
    }
    Client client;
    if (frame != XCB_WINDOW_NONE && !m_own.contains(frame)) {
        // The client's window is the one with WM_STATE: the frame itself, or a window inside it (breadth
        // first, not deep: a window manager's frame holds the client near its top).
        std::vector<xcb_window_t> level{frame};
        for (int depth = 0; depth < 4 && client.window == 0 && !level.empty(); ++depth) {
            std::vector<xcb_window_t> next;
            for (const xcb_window_t window : level) {
                const XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 0, window, m_wmState, XCB_ATOM_ANY, 0, 0),
                    nullptr));
                if (state && state->type != XCB_ATOM_NONE) {
                    client.window = window;
                    break;
                }
                const XcbReply<xcb_query_tree_reply_t> tree(
                    xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
                if (tree) {
                    const xcb_window_t* children = xcb_query_tree_children(tree.get());
                    next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
                }
            }
            level = std::move(next);
        }
        if (client.window == 0) {
            client.window = frame; // not managed: the top-level window is the client's own
        }
        if (m_own.contains(client.window)) {
            client.window = 0;
        } else {
            const XcbReply<xcb_get_property_reply_t> protocols(xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, client.window, m_protocols, XCB_ATOM_ATOM, 0, 32),
                nullptr));
            if (protocols && protocols->format == 32) {
                const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(protocols.get()));
                const int count = xcb_get_property_value_length(protocols.get()) / 4;
                client.pings = std::find(atoms, atoms + count, m_ping) != atoms + count;
            }
        }
    }
    return m_clients.emplace(frame, client).first->second;
}

void X11TargetWatch::readStacking() {
    m_stacking.clear();
    m_stackingKnown = true;
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree) {
        return;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Every question first, then every answer: one round trip for all of them.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(m_connection, children[i]));
        geometries.push_back(xcb_get_geometry(m_connection, children[i]));
    }
    for (int i = 0; i < count; ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> attribute(
            xcb_get_window_attributes_reply(m_connection, attributes[std::size_t(i)], nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, geometries[std::size_t(i)], nullptr));
        if (attribute && geometry && attribute->map_state == XCB_MAP_STATE_VIEWABLE &&
            attribute->_class != XCB_WINDOW_CLASS_INPUT_ONLY && !m_own.contains(children[i])) {
            const int border = geometry->border_width;
            m_stacking.push_back(
                {children[i],
                 {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border}});
        }
    }
}

xcb_window_t X11TargetWatch::topLevelAt(Point point) {
    if (!m_stackingKnown) {
        readStacking();
    }
    for (auto top = m_stacking.rbegin(); top != m_stacking.rend(); ++top) {
        if (top->area.contains(point)) {
            return top->window;
        }
    }
    return XCB_WINDOW_NONE;
}

void X11TargetWatch::sendPing(Client& client) {
    if (client.window == 0 || !client.pings || !m_pending) {
        return;
    }
    xcb_client_message_event_t ping{};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = client.window;
    ping.type = m_protocols;
    ping.data.data32[0] = m_ping;
    ping.data.data32[1] = ++m_nextPing;
    ping.data.data32[2] = client.window;
    xcb_send_event(m_connection, 0, client.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ping));
    m_pending->ping = m_nextPing;
}

void X11TargetWatch::forgetPending() {
    if (m_pending) {
        // Answers still to come would stay in the connection's queue for good.
        for (const std::optional<unsigned int>& question : {m_pending->beforeRead, m_pending->afterRead}) {
            if (question) {
                xcb_discard_reply(m_connection, *question);
            }
        }
        m_pending.reset();
    }
}

unsigned int X11TargetWatch::readPoint() {
    return xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(m_pending->where.x),
                         std::int16_t(m_pending->where.y), 1, 1, ~0u)
        .sequence;
}

namespace {

// A reply if it has come (the question is then answered, and forgotten), else nothing.
template <class Reply>
std::optional<XcbReply<Reply>> replyIfThere(xcb_connection_t* connection,
                                            std::optional<unsigned int>& question) {
    if (!question) {
        return std::nullopt;
    }
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection, *question, &reply, &error) == 0) {
        return std::nullopt;
    }
    std::free(error);
    question.reset();
    return XcbReply<Reply>(static_cast<Reply*>(reply));
}

std::optional<std::uint32_t> pixelOf(const XcbReply<xcb_get_image_reply_t>& image) {
    if (!image || xcb_get_image_data_length(image.get()) < 1) {
        return std::nullopt;
    }
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image.get()),
                std::min<std::size_t>(sizeof(pixel), std::size_t(xcb_get_image_data_length(image.get()))));
    return pixel;
}

} // namespace

void X11TargetWatch::takeReplies() {
    Pending& pending = *m_pending;
    if (auto before = replyIfThere<xcb_get_image_reply_t>(m_connection, pending.beforeRead)) {
        pending.before = pixelOf(*before);
    }
    if (auto after = replyIfThere<xcb_get_image_reply_t>(m_connection, pending.afterRead)) {
        const std::optional<std::uint32_t> now = pixelOf(*after);
        if (now && pending.before && *now != *pending.before) {
            pending.shown = true;
            learn(Clock::now() - pending.sentAt);
        } else if (pending.drawnAgain) {
            pending.drawnAgain = false;
            pending.afterRead = readPoint();
            xcb_flush(m_connection);
        }
    }
}

void X11TargetWatch::handle(xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (m_damageEvent != 0 && type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
        const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
        if (m_pending && !m_pending->shown && atOrPast(event->full_sequence, m_pending->after)) {
            const Point& p = m_pending->where;
            const xcb_rectangle_t& area = damage->area;
            if (p.x >= area.x && p.y >= area.y && p.x < area.x + area.width && p.y < area.y + area.height) {
                // Drawn over the point: whether its pixel changed tells if that was the click's.
                if (m_pending->afterRead) {
                    m_pending->drawnAgain = true;
                } else {
                    m_pending->afterRead = readPoint();
                    xcb_flush(m_connection);
                }
            }
        }
        return;
    }
    switch (type) {
    case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m_pending && m_pending->ping && message->type == m_protocols && message->format == 32 &&
            message->data.data32[0] == m_ping && message->data.data32[1] == *m_pending->ping) {
            ++m_pending->pongs;
            if (--m_pending->pingsLeft > 0 && m_pending->frame) {
                // Once more: this one comes back after the program has handed on what it read before.
                sendPing(clientOf(*m_pending->frame));
                xcb_flush(m_connection);
                break;
            }
            m_pending->answered = true;
            if (m_pending->frame) {
                Client& client = clientOf(*m_pending->frame);
                client.unanswered = 0;
                client.answeredOnce = true;
            }
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        m_clients.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        m_stackingKnown = false;
        break;
    case XCB_UNMAP_NOTIFY:
        m_clients.erase(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
        m_stackingKnown = false;
        break;
    case XCB_MAP_NOTIFY:
        m_clients.erase(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
        m_stackingKnown = false;
        break;
    case XCB_REPARENT_NOTIFY:
        m_clients.erase(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window);
        m_stackingKnown = false;
        break;
    case XCB_CONFIGURE_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
        m_stackingKnown = false; // moved, resized or restacked
        break;
    default:
        break;
    }
}

bool X11TargetWatch::settled(Clock::time_point now, Answer& answer) {
    Pending& pending = *m_pending;
    if (!pending.frame) {
        return false; // the window under the point is not known yet
    }
    const Client& client = clientOf(*pending.frame);
    const auto since = now - pending.sentAt;
    if (since < m_leastDwell) {
        return false;
    }
    if (client.window == 0) {
        answer = Answer::Nothing; // no program there, or Murivo's own window
        return true;
    }
    const bool pings = client.pings && pending.ping.has_value();
    const bool needsDrawing =
        m_damageEvent != 0 && (pending.input == Input::Click || pending.input == Input::Press ||
                               (pending.input == Input::Move && !pings));
    bool unanswered = false;
    if (needsDrawing && !pending.shown) {
        if (since < showingBound()) {
            return false;
        }
        unanswered = !pings; // a program that answers pings may show nothing and still have taken it
    }
    // A click that drew at its point was handled up to its press, and the release came with it: the
    // first answer then shows the release read too.
    const bool drawnAndRead = pending.input == Input::Click && pending.shown && pending.pongs >= 1;
    if (pings && !pending.answered && !drawnAndRead) {
        if (since < pingBound) {
            return false;
        }
        unanswered = true;
    }
    if (!pings && !needsDrawing && since < m_showing) {
        return false; // nothing to see: the time a click of it lately took to show
    }
    answer = unanswered ? Answer::Unanswered : Answer::Handled;
    return true;
}

Answer X11TargetWatch::waitHandled() {
    if (!m_pending) {
        return Answer::Nothing;
    }
    Answer answer = Answer::Handled;
    const int fd = xcb_get_file_descriptor(m_connection);
    for (;;) {
        // Events, then replies, then the events reading those replies brought along: nothing the
        // connection has read stays unseen while the wait sleeps on its socket.
        while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
            handle(event.get());
        }
        takeReplies();
        while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(m_connection)}) {
            handle(event.get());
        }
        if (xcb_connection_has_error(m_connection) != 0) {
            answer = Answer::Nothing;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (settled(now, answer)) {
            break;
        }
        if (!m_pending->frame) {
            break;
        }
        // Sleep until something comes, or until the next bound that could settle it.
        microseconds timeout = pingBound;
        const auto since = duration_cast<microseconds>(now - m_pending->sentAt);
        for (const microseconds bound : {m_leastDwell, showingBound(), m_showing, microseconds(pingBound)}) {
            if (bound > since) {
                timeout = std::min(timeout, bound - since);
            }
        }
        pollfd readable{fd, POLLIN, 0};
        const timespec wait{time_t(timeout.count() / 1000000), long(timeout.count() % 1000000) * 1000};
        ppoll(&readable, 1, &wait, nullptr);
    }
    if (m_pending->input == Input::Click || m_pending->input == Input::Press) {
        if (m_pending->frame && clientOf(*m_pending->frame).window != 0) {
            learnShown(m_pending->shown);
        }
    }
    if (answer == Answer::Unanswered && m_pending->frame && m_pending->ping && !m_pending->answered) {
        Client& client = clientOf(*m_pending->frame);
        // One that never answered does not, whatever it says; one that did is busy, and waited for again.
        if (++client.unanswered >= 2 && !client.answeredOnce) {
            client.pings = false;
        }
    }
    forgetPending();
    return answer;
}

} // namespace murivo::platform::x11
