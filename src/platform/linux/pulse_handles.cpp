/*
 * Builds the property list that names the application to the sound server; the caller owns it and
 * frees it by ProplistPtr.
 */
#include "platform/linux/pulse_handles.hpp"

namespace orlavinth::platform::audio::pulse {

ProplistPtr client_proplist() {
    ProplistPtr props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, "Orlavinth");
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, "com.orlavinth.app");
    return props;
}

}  // namespace orlavinth::platform::audio::pulse
