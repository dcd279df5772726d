// Reads the configuration sherpa-onnx prints to stderr when a record has debug = 1, e.g.
//   OfflineRecognizerConfig(feat_config=FeatureExtractorConfig(sampling_rate=16000, ...), decoding_method="x")
// and flattens it into dotted paths: "feat_config.sampling_rate" -> "16000", "decoding_method" -> "x".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orlavinth::test {

using ConfigPrintout = std::map<std::string, std::string, std::less<>>;

// Finds the printout of the record named `record` (not one nested in another record) in `log` and flattens it;
// nullopt if there is none or it is malformed. Quoted values are returned without their quotes.
std::optional<ConfigPrintout> parse_config_printout(std::string_view log, std::string_view record);

}  // namespace orlavinth::test
