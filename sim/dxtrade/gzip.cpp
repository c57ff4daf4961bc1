/*
 * Builds a gzip member in one string: a fixed ten-byte header, the raw deflate stream, then a
 * trailer computed from the uncompressed input.
 */
#include "gzip.hpp"

#include <cstdint>

#include <boost/beast/zlib/deflate_stream.hpp>
#include <boost/crc.hpp>

namespace velquor::dxsim {
namespace {

// Shifting fixes the byte order whatever the host's: 0x01020304 is appended as 04 03 02 01.
void append_le32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

std::string gzip_compress(std::string_view data) {
    namespace zlib = boost::beast::zlib;
    // Magic, deflate, no flags, no time, no extra flags, OS unknown.
    std::string out{'\x1f', '\x8b', '\x08', '\0', '\0', '\0', '\0', '\0', '\0', '\xff'};

    zlib::deflate_stream deflater;  // writes a raw deflate stream, as gzip wraps it
    deflater.reset(6, 15, 8, zlib::Strategy::normal);
    // Sized for the worst case, because a single write with Flush::finish has to take the whole
    // input; total_out then trims the unused tail.
    std::string deflated(deflater.upper_bound(data.size()) + 64, '\0');
    zlib::z_params params;
    params.next_in = data.data();
    params.avail_in = data.size();
    params.next_out = deflated.data();
    params.avail_out = deflated.size();
    boost::system::error_code ec;
    deflater.write(params, zlib::Flush::finish, ec);
    deflated.resize(params.total_out);
    out += deflated;

    boost::crc_32_type crc;
    crc.process_bytes(data.data(), data.size());
    append_le32(out, crc.checksum());
    append_le32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

}  // namespace velquor::dxsim
