// Owners for GLib references, so that nothing is released by hand.
//
//   GPtr<GVariant> v{g_dbus_proxy_call_sync(...)};   // adopts the returned reference
//   GError* raw = nullptr; ... ; GPtr<GError> err{raw};
//   GRef<GDBusConnection> bus = adopt_ref(g_dbus_connection_new_for_address_sync(...));
//
// A type without a deleter in the table below does not compile.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace core {

template <typename T> struct GDeleter;

#define CELLGATE_DECLARE_GDELETER(Type, free_fn)                                                   \
    template <> struct GDeleter<Type> {                                                            \
        void operator()(Type* p) const noexcept                                                    \
        {                                                                                          \
            if (p)                                                                                 \
                free_fn(p);                                                                        \
        }                                                                                          \
    }

CELLGATE_DECLARE_GDELETER(GError, g_error_free);
CELLGATE_DECLARE_GDELETER(GVariant, g_variant_unref);
CELLGATE_DECLARE_GDELETER(GVariantIter, g_variant_iter_free);
CELLGATE_DECLARE_GDELETER(char, g_free);
CELLGATE_DECLARE_GDELETER(GMainLoop, g_main_loop_unref);
CELLGATE_DECLARE_GDELETER(GSource, g_source_unref);
CELLGATE_DECLARE_GDELETER(GDBusConnection, g_object_unref);
CELLGATE_DECLARE_GDELETER(GDBusProxy, g_object_unref);
CELLGATE_DECLARE_GDELETER(GDBusMessage, g_object_unref);
CELLGATE_DECLARE_GDELETER(GCancellable, g_object_unref);
CELLGATE_DECLARE_GDELETER(GIOChannel, g_io_channel_unref);

#undef CELLGATE_DECLARE_GDELETER

// Sole owner of one GLib allocation or reference.
template <typename T> using GPtr = std::unique_ptr<T, GDeleter<T>>;

// Fills a GError** and hands the error to a GPtr<GError> when the call returns:
//   GPtr<GError> err; call(..., GErrorOut{err});
class GErrorOut {
public:
    explicit GErrorOut(GPtr<GError>& owner) : owner_(owner) {}
    ~GErrorOut() { owner_.reset(raw_); }
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;
    operator GError**() { return &raw_; }

private:
    GPtr<GError>& owner_;
    GError* raw_ = nullptr;
};

// A GVariant that may have come back floating (from a g_variant_new_* call) is sunk, so the
// holder owns a full reference either way.
inline GPtr<GVariant> take_variant(GVariant* v)
{
    if (v && g_variant_is_floating(v))
        g_variant_ref_sink(v);
    return GPtr<GVariant>{v};
}

} // namespace core
