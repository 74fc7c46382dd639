// make-shape-install FOLDER SHAPE: writes a small installation of Torvane whose archives have
// one shape that strains the file-by-file details (--explain, --json), for scripts/bench:
//   zip-r-N        data.pak as an archiver writes a folder where each of N files sits beside a
//                  subfolder of the same name (c000001.xdb, then c000001/model.xdb), in the
//                  order a file system lists them; one add-on replaces the N files
//   touched-N      N stock top-level names, one add-on touching every one of them
//   big-addon      one add-on whose central directory is about 50 MB (500,000 files)
//   collisions-NxM N add-ons carrying the same M files under a stock name
// The same shape always gives the same bytes; a folder already written for it is left alone.

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/UZipWriter.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::test::MakeZip;
using tarnwick::test::TZipWriterEntry;
using tarnwick::test::WriteBytes;

constexpr const char* MarkerName = "SHAPE-INSTALL.txt";
constexpr int GeneratorVersion = 1;

std::string Padded(std::size_t number) {
  std::string text = std::to_string(number);
  text.insert(0, text.size() < 6 ? 6 - text.size() : 0, '0');
  return text;
}

void Write(const fs::path& root, const std::string& relative, const std::string& bytes) {
  const fs::path path = root / relative;
  fs::create_directories(path.parent_path());
  WriteBytes(path.string(), bytes);
}

std::size_t Number(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > 10'000'000) {
    throw std::runtime_error("not a count: " + std::string(text));
  }
  return value;
}

// The other stock archives, small: the check then finds every one of them.
void OtherStock(const fs::path& root) {
  for (const char* name :
       {"a2p1-data.pak", "texts.pak", "a2p1-texts.pak", "sound.pak", "soundsfx.pak"}) {
    Write(root, std::string("data/") + name, MakeZip({"Text/", "Text/readme.txt"}));
  }
}

void ZipR(const fs::path& root, std::size_t count) {
  std::vector<TZipWriterEntry> stock{{.Name = "GameMechanics/"},
                                     {.Name = "GameMechanics/Creature/"}};
  std::vector<TZipWriterEntry> addOn;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::string file = "GameMechanics/Creature/c" + Padded(i);
    stock.push_back({.Name = file + ".xdb"});
    stock.push_back({.Name = file + "/"});
    stock.push_back({.Name = file + "/model.xdb"});
    addOn.push_back({.Name = file + ".xdb"});
  }
  Write(root, "data/data.pak", MakeZip(stock));
  Write(root, "UserMODs/Replacer.pak", MakeZip(addOn));
}

void Touched(const fs::path& root, std::size_t count) {
  std::vector<TZipWriterEntry> stock;
  std::vector<TZipWriterEntry> addOn;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::string top = "Top" + Padded(i);
    stock.push_back({.Name = top + "/stock.xdb"});
    addOn.push_back({.Name = top + "/stock.xdb"});
    addOn.push_back({.Name = top + "/added.xdb"});
  }
  Write(root, "data/data.pak", MakeZip(stock));
  Write(root, "UserMODs/EveryName.pak", MakeZip(addOn));
}

void BigAddOn(const fs::path& root) {
  std::vector<TZipWriterEntry> stock{{.Name = "GameMechanics/Creature/peasant.xdb"}};
  std::vector<TZipWriterEntry> addOn;
  for (std::size_t i = 1; i <= 500'000; ++i) {
    // About 100 bytes a record: 46 of fields and a name of 54.
    addOn.push_back({.Name = "GameMechanics/Creature/Neutral/Models/Default/unit_" +
                             Padded(i / 16) + "/unit_" + Padded(i) + ".xdb"});
  }
  Write(root, "data/data.pak", MakeZip(stock));
  Write(root, "UserMODs/Huge.pak", MakeZip(addOn));
}

void Collisions(const fs::path& root, std::size_t items, std::size_t files) {
  std::vector<TZipWriterEntry> stock;
  std::vector<TZipWriterEntry> addOn;
  for (std::size_t i = 1; i <= files; ++i) {
    const std::string path = "GameMechanics/Creature/shared_" + Padded(i) + ".xdb";
    if (i % 2 == 0) {
      stock.push_back({.Name = path});
    }
    addOn.push_back({.Name = path});
  }
  Write(root, "data/data.pak", MakeZip(stock));
  const std::string bytes = MakeZip(addOn);
  for (std::size_t i = 1; i <= items; ++i) {
    Write(root, "UserMODs/Mod" + Padded(i) + ".pak", bytes);
  }
}

void MakeShape(const fs::path& root, std::string_view shape) {
  const std::string marker =
      "A generated installation of Torvane for Tarnwick's benchmarks; "
      "not the game.\ngenerator " +
      std::to_string(GeneratorVersion) + ", shape " + std::string(shape) + "\n";
  {
    std::ifstream in(root / MarkerName, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in && text == marker) {
      std::printf("%s is up to date\n", root.string().c_str());
      return;
    }
  }
  if (fs::exists(root) && !fs::is_empty(root) && !fs::exists(root / MarkerName)) {
    throw std::runtime_error(root.string() + " exists and is not a generated installation");
  }
  fs::remove_all(root);
  fs::create_directories(root / "UserMODs");
  fs::create_directories(root / "Maps");
  fs::create_directories(root / "UserCampaigns");
  OtherStock(root);
  if (shape.starts_with("zip-r-")) {
    ZipR(root, Number(shape.substr(6)));
  } else if (shape.starts_with("touched-")) {
    Touched(root, Number(shape.substr(8)));
  } else if (shape == "big-addon") {
    BigAddOn(root);
  } else if (shape.starts_with("collisions-") && shape.find('x') != std::string_view::npos) {
    const std::string_view counts = shape.substr(11);
    const std::size_t cut = counts.find('x');
    Collisions(root, Number(counts.substr(0, cut)), Number(counts.substr(cut + 1)));
  } else {
    throw std::runtime_error("no such shape: " + std::string(shape));
  }
  Write(root, MarkerName, marker);  // last: a folder with the marker is complete
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: make-shape-install FOLDER SHAPE\n", stderr);
    return 2;
  }
  try {
    MakeShape(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-shape-install: %s\n", error.what());
    return 1;
  }
  return 0;
}
