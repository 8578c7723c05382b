// Marlix Studio: the development environment for the Marlix DSP board.

#include "marlix_app.h"
#include "sim_device.h"

int main(int argc, char** argv) {
  marlix::RegisterSimDevice();
  marlix::TMarlixApp app(QStringLiteral("Marlix"), argc, argv);
  return app.Run();
}
