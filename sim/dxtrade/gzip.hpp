#pragma once

#include <string>
#include <string_view>

namespace velquor::dxsim {

/// `data` in the gzip format (RFC 1952): header, deflate stream, CRC-32 and length.
std::string gzip_compress(std::string_view data);

}  // namespace velquor::dxsim
