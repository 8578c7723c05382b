// The GUI tests run inside the program's own application object.

#include <gtest/gtest.h>

#include <QByteArray>

#include "marlix_app.h"
#include "modal_watch.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  marlix::TMarlixApp app(QStringLiteral("Marlix"), argc, argv);
  const marlix::test::StrayModalGuard strays;
  return RUN_ALL_TESTS();
}
