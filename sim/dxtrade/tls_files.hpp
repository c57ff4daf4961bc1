#pragma once

#include <string>

namespace velquor::dxsim {

/// The server's certificate chain and private key, both PEM files.
struct TlsFiles {
    std::string certificate_chain_file;
    std::string private_key_file;
};

}  // namespace velquor::dxsim
