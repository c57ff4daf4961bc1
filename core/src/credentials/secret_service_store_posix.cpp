#include "credentials/secret_service_store.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <gio/gio.h>
#include <libsecret/secret.h>

namespace velquor {

namespace {

// Owns the GError a GLib call reports through its GError** argument.
class OwnedError {
public:
    OwnedError() = default;
    ~OwnedError() {
        if (error_ != nullptr) {
            g_error_free(error_);
        }
    }
    OwnedError(const OwnedError&) = delete;
    OwnedError& operator=(const OwnedError&) = delete;

    GError** out() { return &error_; }
    GError* get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }

private:
    GError* error_ = nullptr;
};

struct SecretTextFree {
    // secret_password_free wipes the text before freeing it.
    void operator()(gchar* text) const { secret_password_free(text); }
};
using OwnedSecretText = std::unique_ptr<gchar, SecretTextFree>;

struct SchemaUnref {
    void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
};
using OwnedSchema = std::unique_ptr<SecretSchema, SchemaUnref>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using OwnedConnection = std::unique_ptr<GDBusConnection, ObjectUnref>;

constexpr const char* kServiceAttribute = "service";
constexpr const char* kEntryAttribute = "entry";

CredentialError no_store(std::string message) {
    return {CredentialError::Kind::NoStore, std::move(message)};
}

bool is_socket(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// GLib looks for the session bus in DBUS_SESSION_BUS_ADDRESS, then at $XDG_RUNTIME_DIR/bus,
// and then autolaunches one through dbus-launch, which can block or leave a daemon behind.
// Checking the first two here keeps that last step from ever happening.
bool session_bus_configured() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    return runtime_dir != nullptr && *runtime_dir != '\0' &&
           is_socket(std::string(runtime_dir) + "/bus");
}

CredentialResult<void> reach_session_bus() {
    if (!session_bus_configured()) {
        return std::unexpected(no_store(
            "no D-Bus session bus: DBUS_SESSION_BUS_ADDRESS is not set and "
            "$XDG_RUNTIME_DIR/bus does not exist"));
    }
    // The connection is the process-wide one libsecret uses too; this only takes a reference.
    OwnedError error;
    const OwnedConnection bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        return std::unexpected(no_store(fmt::format(
            "cannot connect to the D-Bus session bus: {}",
            error ? error.get()->message : "unknown error")));
    }
    // GLib's shared bus connection raises SIGTERM when the bus goes away (once its main
    // context runs); a trading client must outlive its keyring and report NoStore instead.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    return {};
}

// Missing or unstartable Secret Service providers, and a bus that went away, all mean the
// same to the trader: nothing is there to keep the secrets.
CredentialError::Kind kind_of(const GError* error) {
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FORK_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
            case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
            case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
            case G_DBUS_ERROR_SPAWN_FILE_INVALID:
            case G_DBUS_ERROR_SPAWN_NO_MEMORY:
                return CredentialError::Kind::NoStore;
            default:
                break;
        }
    }
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CLOSED) {
        return CredentialError::Kind::NoStore;
    }
    return CredentialError::Kind::Other;
}

CredentialError error_from(OwnedError& error, std::string_view fallback) {
    if (!error) {
        return {CredentialError::Kind::Other, std::string(fallback)};
    }
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ..." becomes the plain message.
    g_dbus_error_strip_remote_error(error.get());
    return {kind_of(error.get()), error.get()->message};
}

// libsecret registers its GLib types lazily and not thread-safely: two threads making their
// first schema at once can both try, and one of them gets an invalid type. Register them once.
void register_secret_types() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_type_ensure(secret_schema_get_type());
        g_type_ensure(secret_schema_attribute_type_get_type());
        g_type_ensure(secret_schema_flags_get_type());
    });
}

OwnedSchema make_schema(const std::string& name) {
    register_secret_types();
    return OwnedSchema(secret_schema_new(name.c_str(), SECRET_SCHEMA_NONE, kServiceAttribute,
                                         SECRET_SCHEMA_ATTRIBUTE_STRING, kEntryAttribute,
                                         SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr));
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string schema_name)
    : schema_name_(std::move(schema_name)) {}

CredentialResult<void> SecretServiceStore::write_secret(std::string_view service,
                                                        std::string_view entry,
                                                        std::string_view secret) {
    // The Secret Service keeps text secrets as C strings; a NUL would silently cut it short.
    if (secret.find('\0') != std::string_view::npos) {
        return std::unexpected(CredentialError{
            CredentialError::Kind::Other, "the secret contains a NUL character"});
    }
    if (auto bus = reach_session_bus(); !bus) {
        return std::unexpected(std::move(bus.error()));
    }
    const OwnedSchema schema = make_schema(schema_name_);
    const std::string service_text(service);
    const std::string entry_text(entry);
    const std::string secret_text(secret);
    const std::string label = fmt::format("{}: {}", service, entry);
    OwnedError error;
    const gboolean stored = secret_password_store_sync(
        schema.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret_text.c_str(), nullptr,
        error.out(), kServiceAttribute, service_text.c_str(), kEntryAttribute,
        entry_text.c_str(), nullptr);
    if (!stored) {
        return std::unexpected(error_from(error, "the Secret Service did not store the secret"));
    }
    return {};
}

CredentialResult<std::string> SecretServiceStore::read_secret(std::string_view service,
                                                              std::string_view entry) {
    if (auto bus = reach_session_bus(); !bus) {
        return std::unexpected(std::move(bus.error()));
    }
    const OwnedSchema schema = make_schema(schema_name_);
    const std::string service_text(service);
    const std::string entry_text(entry);
    OwnedError error;
    const OwnedSecretText text(secret_password_lookup_sync(
        schema.get(), nullptr, error.out(), kServiceAttribute, service_text.c_str(),
        kEntryAttribute, entry_text.c_str(), nullptr));
    if (error) {
        return std::unexpected(error_from(error, ""));
    }
    if (!text) {
        return std::unexpected(CredentialError{
            CredentialError::Kind::NoEntry,
            fmt::format("no secret for entry \"{}\" of service \"{}\" in the Secret Service",
                        entry, service)});
    }
    return std::string(text.get());
}

CredentialStore& default_credential_store() {
    static SecretServiceStore store;
    return store;
}

}  // namespace velquor
