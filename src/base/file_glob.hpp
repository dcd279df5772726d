// Listing the files of a folder, and of its sub-folders on request, whose names end with given endings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orlavinth::file_ops {

enum class Recursion { top_only, all_levels };

// The files under `folder` whose names end with one of `endings`, compared byte for byte ("" matches every file),
// as path texts: relative when `folder` is relative; "" stands for the root folder. The folder text is taken
// literally, so "[" or "*" in it are ordinary characters. Walk order: the entries of each folder sorted by their
// bytes, a sub-folder walked completely where it is met. A link counts as what it points to; a folder reached
// again through links is not walked again, so link loops end. Unreadable entries are skipped. Any thread.
std::vector<std::string> list_files(std::string_view folder, const std::vector<std::string>& endings,
                                    Recursion recursion);

}  // namespace orlavinth::file_ops
