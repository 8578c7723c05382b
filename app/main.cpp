// Marlix Studio: the development environment for the Marlix DSP board.

#include "marlix_app.h"

int main(int argc, char** argv) {
  marlix::TMarlixApp app(QStringLiteral("Marlix"), argc, argv);
  return app.Run();
}
