#include "ArrangementCommands.h"

namespace tesseler {

void registerArrangementCommands(CLI::App& /*app*/, CliContext& /*context*/) {}

} // namespace tesseler
