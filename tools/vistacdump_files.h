// The files that `vistacdump --source` writes, the source and its side
// files, and the check that the source compiles back to the scenery file.
#pragma once

#include <string>

#include "vistacdump_model.h"

namespace dump {

// Writes the source to `outputPath` and its side files beside it, each one
// through a temporary file that is renamed onto its name at the end, so an
// ordinary file of that name is replaced and a link to the output stays a
// link. Before anything is written it refuses a side file that would be
// the scenery file at `inputPath`, the output or another side file, by any
// name, or that would replace a symbolic link or anything but a regular
// file. False with the message added to `messages`.
bool WriteSourceFiles(const Image& image, const Source& source, const std::string& inputPath,
                      const std::string& outputPath, std::string& messages);

// Compiles the source and compares what it gives with the scenery file:
// the source at `outputPath` from its own folder, where its side files lie,
// or, when outputPath is empty, a copy of the source and its side files in
// a private temporary folder. The compiled file and that folder are removed
// afterwards. False with the messages when the compiler reported errors or
// the bytes differ.
bool CheckSource(const Image& image, const Source& source, const std::string& outputPath, std::string& messages);

}  // namespace dump
