/*
 * Flattens an error and its linked causes into one string, outermost message first.
 */
#include "base/error.hpp"

namespace orlavinth {

std::string Error::chain() const {
    std::string out = m_message;
    for (const Error* c = cause(); c != nullptr; c = c->cause()) {
        out += ": ";
        out += c->message();
    }
    return out;
}

}  // namespace orlavinth
