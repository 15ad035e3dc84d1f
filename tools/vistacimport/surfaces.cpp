// The surface spellings of the airport database and the record's surface
// each stands for. A spelling is read word by word (letters and digits;
// "ASPH-G", "Turf/Dirt", "GRS Emergency Strip"): its first word that the
// table knows decides, so condition letters (G, F, P, E) and words such as
// "treated" or "grooved" are passed over.
#include <string>

#include "records.h"
#include "vistacimport.h"

namespace vimport {

namespace {

constexpr int Mud = 0, Concrete = 1, Asphalt = 2, Grass = 3;

// A word of a spelling, upper case, and its surface.
struct Spelling {
    const char* word;
    int surface;
};

// ORDER: none; each word is looked up whole.
constexpr Spelling Spellings[] = {
    // asphalt, bitumen and the like
    {"ASP", Asphalt}, {"ASPH", Asphalt}, {"ASPHALT", Asphalt}, {"APSH", Asphalt}, {"BIT", Asphalt},
    {"BITUM", Asphalt}, {"BITUMEN", Asphalt}, {"BITUMINOUS", Asphalt}, {"TAR", Asphalt}, {"TARMAC", Asphalt},
    {"MAC", Asphalt}, {"MACADAM", Asphalt}, {"PEM", Asphalt}, {"PAVED", Asphalt}, {"BLACKTOP", Asphalt},
    // concrete
    {"CON", Concrete}, {"CONC", Concrete}, {"CONCRETE", Concrete}, {"CEMENT", Concrete},
    // grass and turf
    {"GRS", Grass}, {"GRASS", Grass}, {"GRAS", Grass}, {"GRASSED", Grass}, {"TURF", Grass}, {"SOD", Grass},
    {"ERBA", Grass}, {"LAWN", Grass},
    // gravel, dirt, earth, sand, coral, clay
    {"GVL", Mud}, {"GRV", Mud}, {"GRVL", Mud}, {"GRAVEL", Mud}, {"OILGRAVEL", Mud}, {"DIRT", Mud},
    {"EARTH", Mud}, {"GRE", Mud}, {"GRADED", Mud}, {"GROUND", Mud}, {"SOIL", Mud}, {"MUD", Mud},
    {"SAN", Mud}, {"SAND", Mud}, {"COR", Mud}, {"CORAL", Mud}, {"CLA", Mud}, {"CLAY", Mud},
    {"LAT", Mud}, {"LATERITE", Mud}, {"CALICHE", Mud}, {"PICARRA", Mud}, {"PIC", Mud}, {"UNPAVED", Mud},
    {"ROCK", Mud}, {"SHALE", Mud}, {"CINDERS", Mud}, {"LOAM", Mud},
    // water runways are not placed
    {"WATER", WaterSurface}, {"WAT", WaterSurface},
};

// The table's surface of one upper-case word, or UnknownSurface.
int SurfaceOfWord(const std::string& word) {
    for (const Spelling& s : Spellings)
        if (word == s.word) return s.surface;
    return UnknownSurface;
}

}  // namespace

int SurfaceOf(std::string_view spelling) {
    std::string word;
    for (size_t i = 0; i <= spelling.size(); ++i) {
        char c = i < spelling.size() ? spelling[i] : ' ';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            word.push_back(c);
        } else if (c >= 'a' && c <= 'z') {
            word.push_back(static_cast<char>(c - 'a' + 'A'));
        } else if (!word.empty()) {
            int surface = SurfaceOfWord(word);
            if (surface != UnknownSurface) return surface;
            word.clear();
        }
    }
    return UnknownSurface;
}

const char* SurfaceWord(int code) {
    for (const rec::WordCode& w : rec::SurfaceWords)
        if (w.code == code) return w.word;
    return nullptr;
}

}  // namespace vimport
