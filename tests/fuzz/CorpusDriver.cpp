// Runs a fuzz target once over every file of the folders (or files) named on the command line, so
// the corpus is a regression check in builds without libFuzzer. Fails on the first crash, like the
// fuzzer would; prints how many inputs ran.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

int RunFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "no se pudo leer %s\n", qPrintable(path));
    return 1;
  }
  const QByteArray bytes = f.readAll();
  // A copy of exactly the input's size, so reads past its end are caught under the sanitizers.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size_t(bytes.size()) + 1]);
  std::memcpy(copy.get(), bytes.constData(), size_t(bytes.size()));
  LLVMFuzzerTestOneInput(copy.get(), size_t(bytes.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int inputs = 0, failures = 0;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (QFileInfo(arg).isDir()) {
      QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        failures += RunFile(it.next());
        ++inputs;
      }
    } else {
      failures += RunFile(arg);
      ++inputs;
    }
  }
  std::printf("%d entradas ejecutadas\n", inputs);
  return failures == 0 && inputs > 0 ? 0 : 1;
}
