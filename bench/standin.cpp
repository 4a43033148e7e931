// bench-standin: the peer of scripts/bench, on 127.0.0.1 only. Everything it sends is encoded before the
// first client connects, so that the measured side is never waiting for it. Prints one line
//   LIVE1 <port> LIVE100 <port> BLOB <port> DOUBLE <port>
// and runs until its standard input closes or its time limit passes.
//   LIVE1, LIVE100  each connection receives a live-data header event, <events> rows events of 1 or 100
//                   rows of three columns, then stays open until the client closes it
//   BLOB            each connection receives the payload of the stored result as one binary frame
//   DOUBLE          the workstation double, whose "ocv" job stores a DC result of `duration` rows (at
//                   most <result-rows>), laid out like the BLOB payload
// Options: --events <n> (1-row events; the 100-row port sends n / 100), --result-rows <n>, --time-limit <s>.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/jsonworkstation.h"
#include "support/processlifetime.h"
#include "support/workstationdouble.h"

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
namespace json = boost::json;
using tcp = net::ip::tcp;

namespace {

json::object header() {
    return json::object{
        {"measurement_type", "OCV"},
        {"measurement_type_short", "ocv"},
        {"columns", json::object{{"dimensions", json::array{"time", "potential", "current"}},
                                 {"units", json::array{"s", "V", "A"}},
                                 {"urns", json::array{"MAIN:1:TIME", "MAIN:1:POT:U", "MAIN:1:POT:I"}}}}};
}

// Values with full-length decimal forms, as a measurement gives them.
std::vector<double> row(std::size_t i) {
    const double t = static_cast<double>(i) * 0.001;
    return {t, 0.25 * std::sin(t) + 0.1, 1e-6 * std::cos(t) + 3.3e-7};
}

std::string event(json::object body) {
    return json::serialize(json::object{{"type", "EVENT"}, {"event", std::move(body)}});
}

// The WebSocket frames of a whole session, as the bytes on the wire, written in large chunks: the stand-in
// costs the client no more than one read per chunk.
struct Frames {
    std::string wire;
};

void appendFrame(std::string& wire, std::string_view payload, bool binary) {
    wire.push_back(static_cast<char>(binary ? 0x82 : 0x81)); // final frame, not masked (server to client)
    const std::uint64_t size = payload.size();
    if (size < 126) {
        wire.push_back(static_cast<char>(size));
    } else if (size < 65536) {
        wire.push_back(static_cast<char>(126));
        wire.push_back(static_cast<char>(size >> 8));
        wire.push_back(static_cast<char>(size & 0xff));
    } else {
        wire.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            wire.push_back(static_cast<char>((size >> shift) & 0xff));
    }
    wire.append(payload);
}

Frames liveFrames(std::size_t events, std::size_t rowsPerEvent) {
    Frames frames;
    appendFrame(frames.wire, event(json::object{{"type", "LIVE_DATA_HEADER"}, {"header", header()}}), false);
    std::size_t next = 0;
    for (std::size_t e = 0; e < events; ++e) {
        json::array data;
        for (std::size_t r = 0; r < rowsPerEvent; ++r) {
            const std::vector<double> values = row(next++);
            data.push_back(json::array(values.begin(), values.end()));
        }
        appendFrame(frames.wire, event(json::object{{"type", "LIVE_DATA_ROWS"}, {"data", std::move(data)}}),
                    false);
    }
    return frames;
}

// One server on an ephemeral loopback port; every connection gets the same frames on its own thread.
class FrameServer {
public:
    explicit FrameServer(std::shared_ptr<const Frames> frames)
        : frames_(std::move(frames)), acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {}

    unsigned short port() const { return acceptor_.local_endpoint().port(); }

    void start() {
        thread_ = std::thread([this] {
            for (;;) {
                tcp::socket socket(io_);
                boost::system::error_code ec;
                acceptor_.accept(socket, ec);
                if (ec || stopping_)
                    return;
                std::thread(serve, std::move(socket), frames_).detach();
            }
        });
    }

    void stop() {
        stopping_ = true;
        boost::system::error_code ec;
        // Wakes the blocked accept.
        tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }

private:
    static void serve(tcp::socket socket, std::shared_ptr<const Frames> frames) {
        try {
            socket.set_option(tcp::no_delay(true));
            websocket::stream<tcp::socket> ws(std::move(socket));
            ws.accept();
            const std::string& wire = frames->wire;
            constexpr std::size_t chunk = 1 << 20;
            for (std::size_t at = 0; at < wire.size(); at += chunk)
                net::write(ws.next_layer(), net::buffer(wire.data() + at, std::min(chunk, wire.size() - at)));
            // Whatever the client sends is ignored; its close ends the connection.
            boost::beast::flat_buffer buffer;
            for (;;) {
                ws.read(buffer);
                buffer.clear();
            }
        } catch (const std::exception&) {
        }
    }

    std::shared_ptr<const Frames> frames_;
    net::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

} // namespace

int main(int argc, char** argv) {
    std::size_t events = 100000;
    std::size_t resultRows = 100 * 1024 * 1024 / 24;
    long timeLimit = 600;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        if (value <= 0) {
            std::cerr << "bench-standin: " << arg << " needs a positive number\n";
            return 2;
        }
        if (arg == "--events")
            events = static_cast<std::size_t>(value);
        else if (arg == "--result-rows")
            resultRows = static_cast<std::size_t>(value);
        else if (arg == "--time-limit")
            timeLimit = value;
        else {
            std::cerr << "usage: bench-standin [--events n] [--result-rows n] [--time-limit s]\n";
            return 2;
        }
    }

    // The stored result, column by column, and the same bytes as one frame for the raw receive.
    std::vector<std::vector<double>> columns(3);
    for (auto& column : columns)
        column.reserve(resultRows);
    for (std::size_t i = 0; i < resultRows; ++i) {
        const std::vector<double> values = row(i);
        for (std::size_t c = 0; c < 3; ++c)
            columns[c].push_back(values[c]);
    }
    std::string payload;
    payload.reserve(resultRows * 3 * sizeof(double));
    for (const auto& column : columns)
        payload.append(reinterpret_cast<const char*>(column.data()), column.size() * sizeof(double));
    auto blob = std::make_shared<Frames>();
    appendFrame(blob->wire, payload, true);
    payload = std::string();

    FrameServer live1(std::make_shared<Frames>(liveFrames(events, 1)));
    FrameServer live100(std::make_shared<Frames>(liveFrames(std::max<std::size_t>(events / 100, 1), 100)));
    FrameServer blobServer(blob);
    WorkstationDouble station;
    JsonWorkstation protocol(station);
    JobScript ocv;
    ocv.run = [&columns, resultRows](JobRun& run) {
        const json::value* duration = run.parameters().if_contains("duration");
        std::size_t rows = resultRows;
        if (duration != nullptr && duration->is_number())
            rows = std::min(rows, static_cast<std::size_t>(std::max(0.0, duration->to_number<double>())));
        std::string payload;
        payload.reserve(rows * 3 * sizeof(double));
        for (const auto& column : columns)
            payload.append(reinterpret_cast<const char*>(column.data()), rows * sizeof(double));
        run.storeResult("DATASET_DC", json::object{{"job_data_header", header()}, {"number_of_rows", rows}},
                        std::move(payload));
    };
    protocol.setJobScript("ocv", std::move(ocv));

    live1.start();
    live100.start();
    blobServer.start();
    station.start();
    std::cout << "LIVE1 " << live1.port() << " LIVE100 " << live100.port() << " BLOB " << blobServer.port()
              << " DOUBLE " << station.port() << std::endl;
    waitForStdinCloseOrDeadline(std::chrono::seconds(timeLimit));
    live1.stop();
    live100.stop();
    blobServer.stop();
    station.stop();
    return 0;
}
