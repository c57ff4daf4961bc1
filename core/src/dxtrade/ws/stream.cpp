/*
 * Moves what arrives on a WebSocket connection into a channel of broker events, on a thread of its
 * own. start_stream makes the channel and hands the connection and the sending end to a detached
 * thread running run_stream. There pump reads frames in a loop, with forward_text decoding the
 * text ones, until a read fails, the server closes or a failed send shows that the receiver is
 * gone. run_stream then reports a server close or read error to the receiver, logs the counters
 * and closes the connection.
 */
#include "dxtrade/ws/stream.hpp"

#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "diag/debug_log.hpp"
#include "dxtrade/wire/frame.hpp"
#include "dxtrade/wire/to_events.hpp"
#include "dxtrade/ws/stream_diagnostics.hpp"

namespace velquor::dxtrade {
namespace {

using Clock = StreamDiagnostics::Clock;

// What a Text frame did to the channel: false once a send failed. A frame without updates
// (the Atmosphere heartbeat) still says the server is there, which the application's liveness
// check must hear.
bool forward_text(const std::string& text, StreamDiagnostics& diag, const Sender<BrokerEvent>& events) {
    ParsedFrame parsed = parse_frame(text);
    if (parsed.messages.empty()) {
        // No kind is given, so the frame adds to the message, byte and gap counters but not to the
        // type counts.
        diag.record(std::nullopt, text.size(), Clock::now());
        return events.send(event::StreamAlive{});
    }
    bool first = true;
    bool sent = false;
    for (WsMessage& message : parsed.messages) {
        // The frame's size is booked on its first message only: a 300-byte frame with two messages
        // adds 300 and 0, not 600. The kind is read before the message is moved from below, since
        // it may view the message's own text.
        diag.record(message_kind(message), first ? text.size() : 0, Clock::now());
        first = false;
        for (BrokerEvent& event : to_events(std::move(message))) {
            if (!events.send(std::move(event))) {
                return false;
            }
            sent = true;
        }
    }
    // When none of the messages gave an event, one StreamAlive stands for the whole frame.
    return sent || events.send(event::StreamAlive{});
}

// Ends the stream; `why` gets, for a server close or a read error, the reason the trader sees.
StreamEnd pump(WsConnection& connection, const Sender<BrokerEvent>& events,
               StreamDiagnostics& diag, const StreamSettings& settings, std::string& why) {
    auto periodic = Clock::now();
    for (;;) {
        auto frame = connection.read_frame();
        if (!frame) {
            // A time-out is the normal idle case and the loop goes on. Its Heartbeat shows only
            // that this thread runs, not that the server does, and is also how a dropped receiver
            // is noticed while no frames arrive.
            if (frame.error().kind == WsReadError::Kind::Timeout) {
                if (!events.send(event::Heartbeat{})) {
                    return StreamEnd::ReceiverGoneWhileIdle;
                }
            } else {
                debug_line(fmt::format("[ws/diag] DISCONNECT_CAUSE=read_error category={} err={}",
                                       frame.error().category(), frame.error().message));
                why = fmt::format("read error ({}: {})", frame.error().category(),
                                  frame.error().message);
                return StreamEnd::ReadError;
            }
        } else {
            switch (frame->kind) {
                case WsFrame::Kind::Text:
                    if (!forward_text(frame->data, diag, events)) {
                        return StreamEnd::ReceiverGone;
                    }
                    break;
                case WsFrame::Kind::Binary:
                    if (!events.send(event::StreamAlive{})) {
                        return StreamEnd::ReceiverGone;
                    }
                    break;
                case WsFrame::Kind::Ping: {
                    ++diag.pings;
                    // The Pong returns the Ping's own payload, as the WebSocket protocol requires.
                    // A failed send does not end the loop; it only shows as pong_sent=false.
                    const bool sent = connection.send_frame(WsFrame::pong(frame->data)).has_value();
                    diag.last_send = Clock::now();
                    debug_line(fmt::format(
                        "[ws/diag] WS_PING received ping#{} session_age={}s pong_sent={}",
                        diag.pings, diag.session_age(Clock::now()), sent));
                    if (!events.send(event::StreamAlive{})) {
                        return StreamEnd::ReceiverGone;
                    }
                    break;
                }
                case WsFrame::Kind::Pong:
                    debug_line(fmt::format("[ws/diag] WS_PONG received session_age={}s",
                                           diag.session_age(Clock::now())));
                    if (!events.send(event::StreamAlive{})) {
                        return StreamEnd::ReceiverGone;
                    }
                    break;
                case WsFrame::Kind::Close:
                    debug_line(fmt::format("[ws/diag] DISCONNECT_CAUSE=server_close_frame {}",
                                           frame->close ? close_detail(*frame->close)
                                                        : std::string("(no frame)")));
                    why = frame->close ? fmt::format("server closed the stream ({})",
                                                     close_detail(*frame->close))
                                       : std::string("server closed the stream");
                    return StreamEnd::ServerClose;
            }
        }
        // Checked only after a read returns, so with a 5 s read time-out and a 30 s period the
        // line can come about 5 s late on an idle stream.
        if (Clock::now() - periodic >= settings.periodic_log) {
            debug_line(diag.line("PERIODIC", Clock::now()));
            periodic = Clock::now();
        }
    }
}

}  // namespace

StreamEnd run_stream(std::unique_ptr<WsConnection> connection, Sender<BrokerEvent> events,
                     const StreamSettings& settings) {
    StreamDiagnostics diag(Clock::now());
    // This value stands if pump throws, because the assignment below then never happens; an
    // exception is thus treated as a read error, with its text as the reason.
    StreamEnd end = StreamEnd::ReadError;
    std::string why;
    // An exception leaving the thread function would end the whole process through std::terminate.
    try {
        end = pump(*connection, events, diag, settings, why);
    } catch (const std::exception& error) {
        debug_line(fmt::format("[ws/diag] DISCONNECT_CAUSE=read_error category=internal err={}",
                               error.what()));
        why = fmt::format("read error (internal: {})", error.what());
    }
    // The application must not take a silent feed for a live one.
    if (end == StreamEnd::ServerClose || end == StreamEnd::ReadError) {
        (void)events.send(event::StreamEnded{why});
    }
    const auto exit_line = [&](std::string_view reason) {
        debug_line(fmt::format("[ws/diag] stream EXIT reason={} session_age={}s", reason,
                               diag.session_age(Clock::now())));
    };
    switch (end) {
        case StreamEnd::ReceiverGoneWhileIdle:
            debug_line(diag.line("CHANNEL_DISCONNECTED_ON_TIMEOUT", Clock::now()));
            connection->close_stream("channel_disconnected_on_timeout");
            break;
        case StreamEnd::ReceiverGone:
            debug_line(diag.line("CHANNEL_DISCONNECTED", Clock::now()));
            connection->close_stream("channel_disconnected");
            break;
        case StreamEnd::ServerClose:
            debug_line(diag.line("DISCONNECT_SERVER_CLOSE", Clock::now()));
            exit_line("server_close_frame");
            connection->close_stream("stream_exit/server_close_frame");
            break;
        case StreamEnd::ReadError:
            debug_line(diag.line("DISCONNECT_READ_ERR", Clock::now()));
            exit_line("read_error");
            connection->close_stream("stream_exit/read_error");
            break;
    }
    return end;
}

Result<Receiver<BrokerEvent>> start_stream(std::unique_ptr<WsConnection> connection,
                                           const StreamSettings& settings) {
    debug_line(fmt::format(
        "[ws/diag] stream START keepalive_secs=DISABLED http_refresh_secs=DISABLED "
        "periodic_log_secs={}",
        std::chrono::duration_cast<std::chrono::seconds>(settings.periodic_log).count()));
    auto [sender, receiver] = make_channel<BrokerEvent>();
    // Has to come before the connection is moved into the thread. The time-out is what wakes pump
    // on a silent connection and lets it send a Heartbeat.
    connection->set_read_timeout(settings.read_timeout);
    try {
        // The thread is detached, so nobody joins it; once the receiver is gone, it ends at the
        // next send that fails. The settings are captured by copy because the caller's object may
        // be gone while the thread still runs.
        std::thread([connection = std::move(connection), sender = std::move(sender),
                     settings]() mutable {
            run_stream(std::move(connection), std::move(sender), settings);
        }).detach();
    } catch (const std::system_error& error) {
        return fail(CoreError::io(error.what()));
    }
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(receiver);
}

}  // namespace velquor::dxtrade
