// Which byte counts of a download are worth an event. A download's chunks arrive every few kilobytes; the
// front end needs a handful of updates, so each kind of download reports only after a step of bytes.
#pragma once

#include <cstdint>

namespace orlavinth::downloads {

struct ThinningRule {
    enum class Threshold {
        at_least,  // due once `step` bytes have arrived since the last report
        beyond,    // due once more than `step` bytes have arrived since the last report
    };
    enum class Completion { reported, not_reported };  // a report when received reaches a known total
    enum class UnknownTotal { reported, silent };      // whether a download without a length reports at all

    std::uint64_t step = 0;
    Threshold threshold = Threshold::at_least;
    Completion completion = Completion::reported;
    UnknownTotal unknown_total = UnknownTotal::reported;
};

// Whisper files: every 512 KiB and at the end.
inline constexpr ThinningRule k_model_file_thinning{524'288, ThinningRule::Threshold::at_least,
                                                    ThinningRule::Completion::reported,
                                                    ThinningRule::UnknownTotal::reported};
// Archived speech models: every 1 MiB and at the end of the body.
inline constexpr ThinningRule k_archive_model_thinning{1'048'576, ThinningRule::Threshold::at_least,
                                                       ThinningRule::Completion::reported,
                                                       ThinningRule::UnknownTotal::reported};
// Generic downloads: beyond every 2 MiB, only when the length is known, never a separate report at the end.
inline constexpr ThinningRule k_generic_thinning{2'097'152, ThinningRule::Threshold::beyond,
                                                 ThinningRule::Completion::not_reported,
                                                 ThinningRule::UnknownTotal::silent};

// Whether `received` (of `total`, 0 when unknown) is due a report, the last report having been at `last`.
bool report_due(const ThinningRule& rule, std::uint64_t last, std::uint64_t received, std::uint64_t total);

// The running state of one download's reports. Not thread-safe; one per download.
class ProgressThinner {
public:
    explicit ProgressThinner(ThinningRule rule) : m_rule(rule) {}

    // True when this count is to be reported; it then becomes the reference for the next one.
    bool take(std::uint64_t received, std::uint64_t total);

private:
    ThinningRule m_rule;
    std::uint64_t m_last = 0;
};

}  // namespace orlavinth::downloads
