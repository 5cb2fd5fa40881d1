#pragma once
// `corvix new DIR`: a small starting game that corvix-pack and `corvix run --scripts` take as it is: a
// content source with one bundle holding one template, the scripts under lua/ (Main, and PGame and Game
// on the update road), deployment settings and a README with the steps from there.

#include <filesystem>
#include <optional>
#include <string>

namespace Corvix::app {

// Writes the game into `folder`, which must be new or empty (missing parents are created). The files are
// written into a scratch folder beside it and moved into place at once, so a failure leaves nothing.
// Nothing on success; otherwise one line naming the folder and the problem.
std::optional<std::string> WriteNewGame(const std::filesystem::path& folder);

}  // namespace Corvix::app
