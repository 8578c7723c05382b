#pragma once
// The example session the program carries: the configuration for the built-in emulator (SIM)
// and the object files its Applications menu downloads, kept as the program's resources under
// ":/examples" and installed beside it as /usr/share/marlix/examples.

#include <QString>
#include <QStringList>
#include <string>

namespace marlix {

/** The names of the example session's files (MRLXDEV.INI, blink.obj, ...), sorted. */
QStringList ExampleFileNames();

/** The example MRLXDEV.INI as the text of a new configuration: each AppNFILE that names a file
    in installedDir (the examples as installed) is given that file's full path when the
    configuration can hold it (TIniTable::kMaxValue), so that the Applications entries work from
    any working directory; every other byte as it stands. */
std::string ExampleIniText(const QString& installedDir);

/** Where CopyExampleSession put the files. */
struct TExampleCopy {
  QString Folder;            // where the files are now; empty when they could not be copied
  bool InSubFolder = false;  // the folder chosen held a file of one of their names
  QString Error;             // why not, when Folder is empty
};

/**
 * Copies the example session's files into dir. No file of the user's is ever replaced: when dir
 * holds anything by one of their names, the files go into a fresh sub-folder "marlix-example"
 * ("marlix-example-2", ... when that is taken) instead. A copy that fails midway removes what
 * it made.
 */
TExampleCopy CopyExampleSession(const QString& dir);

}  // namespace marlix
