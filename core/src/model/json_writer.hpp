#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

/// Writes compact JSON by hand so that member order is exactly the caller's.
class JsonWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void null();
    void value(std::string_view text);
    void value(double number);
    void value(std::int64_t number);
    void value(bool flag);

    /// `"name":value`, or `"name":null` when absent.
    template <class T>
    void member(std::string_view name, const std::optional<T>& v) {
        key(name);
        if (v) {
            value(*v);
        } else {
            null();
        }
    }

    std::string take() { return std::move(out_); }

private:
    void separate();

    std::string out_;
    bool need_comma_ = false;
};

/// Appends `text` as a JSON string literal: quotes, backslashes and control characters escaped.
void append_json_string(std::string& out, std::string_view text);

}  // namespace velquor
