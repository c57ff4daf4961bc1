/*
 * Moves a `Config` between memory and disk. `load` checks that the file exists, reads it whole and
 * hands the text to `parse_config`; `save` picks the target, creates its folder, renders the text
 * and lets `replace_file` swap it in. Read, parse and write failures come back as configuration
 * errors that name the path. The order in `save` matters: the text is complete before a temporary
 * file is opened, so a value that cannot be rendered leaves the old file untouched.
 */
#include "config/config.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "files/private_files.hpp"
#include "text/env_text.hpp"
#include "text/utf8_text.hpp"

namespace velquor {

std::string_view broker_type_name(BrokerType type) {
    return type == BrokerType::Ibkr ? "ibkr" : "dxtrade";
}

std::vector<HotkeyBinding> Config::default_hotkeys() {
    // The fields are quantity, price offset, key and action; an absent quantity or offset stays
    // absent instead of becoming 0.
    return {
        {1.0, std::nullopt, "Shift+!", "limit_buy"},
        {2.0, std::nullopt, "Shift+@", "limit_buy"},
        {1.0, 0.05, "Alt+1", "limit_sell"},
        {2.0, 0.05, "Alt+2", "limit_sell"},
        {std::nullopt, std::nullopt, "Shift+C", "close_half"},
        {std::nullopt, std::nullopt, "Shift+X", "close_position"},
    };
}

Result<std::filesystem::path> config_path() {
    const auto app_data = env_text("APPDATA");
    if (!app_data) {
        return fail(CoreError::configuration("Cannot determine APPDATA directory"));
    }
    return std::filesystem::path(*app_data) / "velquor" / "config.toml";
}

namespace {

Result<std::string> read_file(const std::filesystem::path& path) {
    const auto failure = [&path](int err) {
        return CoreError::configuration(
            fmt::format("Failed to read {}: {}", path.string(), os_error_text(err)));
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return fail(failure(errno));
    }
    std::string text;
    char buffer[16384];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, n);
    }
    // A short read ends the loop both at the end of the file and on an error, and only this check
    // tells them apart. A folder, for instance, can be opened on Linux but fails on the first
    // read.
    if (std::ferror(file.get())) {
        return fail(failure(errno != 0 ? errno : EIO));
    }
    if (!is_valid_utf8(text)) {
        return fail(CoreError::configuration(fmt::format(
            "Failed to read {}: stream did not contain valid UTF-8", path.string())));
    }
    return text;
}

}  // namespace

Result<Config> load(const std::filesystem::path& path) {
    std::error_code ec;
    // An unreadable location is not "not found": the read below reports its real error.
    if (!std::filesystem::exists(path, ec) && !ec) {
        const std::string shown = path.string();
        return fail(CoreError::configuration(fmt::format(
            "Config file not found: {}. Copy config.example.toml to {}", shown, shown)));
    }
    auto text = read_file(path);
    if (!text) {
        return fail(text.error());
    }
    auto config = parse_config(*text);
    if (!config) {
        return fail(CoreError::configuration(
            fmt::format("Failed to parse {}: {}", path.string(), config.error())));
    }
    return *config;
}

namespace {

// Writes beside the target and renames over it, so a failure never leaves half a file. The
// new file is private from its creation, so a save also restricts an older, wider file.
std::optional<int> replace_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temp = path;
    temp += ".saving";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(
        open_private_file(temp, PrivateWrite::Truncate), &std::fclose);
    if (!out) {
        return errno != 0 ? errno : EIO;
    }
    const auto error_now = [] { return errno != 0 ? errno : EIO; };
    int err = 0;
    if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() ||
        std::fflush(out.get()) != 0) {
        err = error_now();
    }
    // `release` gives up ownership so the file is closed exactly once. The close can itself report
    // a failed write, but an earlier error is kept as the likelier cause.
    if (std::fclose(out.release()) != 0 && err == 0) {
        err = error_now();
    }
    if (err != 0) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return err;
    }
    std::error_code ec;
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system and swaps the file in a single step.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return ec.value();
    }
    return std::nullopt;
}

}  // namespace

Result<void> save(const Config& config, const std::optional<std::filesystem::path>& path) {
    std::filesystem::path target;
    if (path) {
        target = *path;
    } else {
        auto default_path = config_path();
        if (!default_path) {
            return fail(default_path.error());
        }
        target = *default_path;
    }
    // A bare file name such as "config.toml" has no parent, and there is no folder to create.
    if (target.has_parent_path()) {
        if (const auto ec = create_private_folders(target.parent_path())) {
            return fail(CoreError::configuration(
                fmt::format("Failed to create config directory {}: {}",
                            target.parent_path().string(), os_error_text(ec.value()))));
        }
    }
    auto text = render_config(config);
    if (!text) {
        return fail(CoreError::configuration("Failed to serialize config: " + text.error()));
    }
    // The write helper falls back to EIO while errno is zero; clearing it here keeps a number left
    // by an earlier call from being reported as the cause.
    errno = 0;
    if (auto err = replace_file(target, *text)) {
        return fail(CoreError::configuration(
            fmt::format("Failed to write {}: {}", target.string(), os_error_text(*err))));
    }
    return {};
}

}  // namespace velquor
