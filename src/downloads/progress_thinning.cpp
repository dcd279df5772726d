/*
 * Judges byte counts of a download against a rule: report_due() is the stateless test, and
 * ProgressThinner::take() moves its reference only on counts that passed.
 */
#include "downloads/progress_thinning.hpp"

namespace orlavinth::downloads {

bool report_due(const ThinningRule& rule, std::uint64_t last, std::uint64_t received, std::uint64_t total) {
    if (total == 0 && rule.unknown_total == ThinningRule::UnknownTotal::silent) return false;
    // A count below the last report gives 0, not a wrapped, huge step.
    const std::uint64_t since = received >= last ? received - last : 0;
    const bool step_done = rule.threshold == ThinningRule::Threshold::at_least ? since >= rule.step : since > rule.step;
    if (step_done) return true;
    return rule.completion == ThinningRule::Completion::reported && total != 0 && received == total;
}

bool ProgressThinner::take(std::uint64_t received, std::uint64_t total) {
    if (!report_due(m_rule, m_last, received, total)) return false;
    m_last = received;
    return true;
}

}  // namespace orlavinth::downloads
