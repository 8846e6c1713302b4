#include "DeviceCommands.h"

namespace tesseler {

void registerDeviceCommands(CLI::App& /*app*/, CliContext& /*context*/) {}

} // namespace tesseler
