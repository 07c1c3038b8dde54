#include "vantry/VantryFormats.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/Files.h"

std::unique_ptr<VantryFormats> VantryFormats::instance;
int VantryFormats::users = 0;

namespace {

// The single-precision value of 1e-9, the tolerance of stored doubles.
constexpr double tolerance = double(1e-9f);

bool near(double a, double b) {
    return std::fabs(a - b) < tolerance;
}

// A name as the list keeps it: no double quote, comma or control character
// (they would break the file's lines or the option items), at most 31 characters.
struct NameCharacters {
    bool kept[256];
    constexpr NameCharacters() : kept() {
        for (int c = 0x20; c < 0x7F; ++c) {
            kept[c] = c != '"' && c != ',';
        }
        for (int c = 0x80; c < 0x100; ++c) {
            kept[c] = true;
        }
    }
};
constexpr NameCharacters name_characters;

void copy_name(char (&to)[32], const char* from, size_t length) {
    size_t kept = 0;
    for (size_t i = 0; i < length && from[i] && kept < sizeof to - 1; ++i) {
        const auto c = static_cast<unsigned char>(from[i]);
        // Every character is written; only those kept move on.
        to[kept] = char(c);
        kept += size_t(name_characters.kept[c]);
    }
    to[kept] = '\0';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// isspace in the C locale, the process's only one, without a call per character.
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c) {
    return unsigned(c - '0') < 10;
}

// Reads numbers separated by commas as "%d,%d,%lf,..." does, in the C locale;
// answers how many were read. Each number reads as std::from_chars reads it; the plain forms
// the file is written with are read here directly, as they are on nearly every line. The text's
// terminator ends every run of digits, so the runs need no bound of their own.
class FieldScanner {
public:
    explicit FieldScanner(const char* text) : at_(text) {}

    template <class Number>
    bool next(Number& value) {
        if (fields_ > 0) {
            if (*at_ != ',') {
                return false;
            }
            ++at_;
        }
        while (is_space(*at_)) {
            ++at_;
        }
        const char* start = *at_ == '+' ? at_ + 1 : at_;
        const char* read = number(start, value);
        if (!read) {
            return false;
        }
        at_ = read;
        ++fields_;
        return true;
    }
    int fields() const { return fields_; }

private:
    // Where the number ends; null when there is none or it is out of range.
    static const char* number(const char* at, int32_t& value) {
        const bool negative = *at == '-';
        const char* digits = negative ? at + 1 : at;
        const uint64_t most = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
        uint64_t magnitude = 0;
        const char* p = digits;
        for (; is_digit(*p) && magnitude <= most; ++p) {
            magnitude = magnitude * 10 + uint64_t(*p - '0');
        }
        if (p == digits || magnitude > most) {
            return nullptr;
        }
        value = int32_t(negative ? -int64_t(magnitude) : int64_t(magnitude));
        return p;
    }

    // Digits with a point and no exponent, their value exact in a double and divided by an exact
    // power of ten, round once: as from_chars rounds. Other forms go to from_chars.
    static const char* number(const char* at, double& value) {
        static constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool negative = *at == '-';
        const char* whole = negative ? at + 1 : at;
        const char* p = whole;
        uint64_t mantissa = 0;
        for (; is_digit(*p); ++p) {
            mantissa = mantissa * 10 + uint64_t(*p - '0');
        }
        ptrdiff_t digits = p - whole;
        ptrdiff_t decimals = 0;
        if (*p == '.') {
            const char* fraction = ++p;
            for (; is_digit(*p); ++p) {
                mantissa = mantissa * 10 + uint64_t(*p - '0');
            }
            decimals = p - fraction;
            digits += decimals;
        }
        if (digits == 0 || digits > 19 || *p == 'e' || *p == 'E' ||
            mantissa > (uint64_t(1) << 53)) {
            const auto read = std::from_chars(at, at + std::strlen(at), value);
            return read.ec == std::errc() ? read.ptr : nullptr;
        }
        const double magnitude = double(mantissa) / powers_of_ten[decimals];
        value = negative ? -magnitude : magnitude;
        return p;
    }

    const char* at_;
    int fields_ = 0;
};

bool scale_ok(double scale) {
    return scale == 0.0 ||
           (scale >= VantryFormats::minimum_scale && scale <= VantryFormats::maximum_scale);
}

constexpr size_t huge_page = size_t(2) << 20;

// Memory written once at random or in one sweep is better in huge pages where the system has
// them: with small pages, every few kilobytes first touched cost a fault. Only advice: the
// block's part that whole huge pages cover.
void prefer_huge_pages(void* block, size_t bytes) {
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
    const uintptr_t last = (start + bytes) & ~(huge_page - 1);
    if (block && last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

// The doubles of a format by cells a 333rd of a millionth wide, three tolerances and a little: a
// value written with six decimals lies in the middle of its cell, and so do its equals. The
// equals of any value lie in its cell or a neighbour, and a cell holds at most four values no two
// of which are equal.
constexpr double cells_per_unit = 333e6;

int64_t cell_of(double value) {
    const double scaled = value * cells_per_unit + 0.5;
    constexpr double limit = 4e18;
    if (!(std::fabs(scaled) < limit)) {
        // Far beyond the values of a line; a NaN equals nothing, so any cell does.
        return scaled > 0 ? int64_t(limit) : scaled < 0 ? -int64_t(limit) : 0;
    }
    // Rounded down, without a call per value.
    const auto toward_zero = int64_t(scaled);
    return toward_zero - int64_t(double(toward_zero) > scaled);
}

// The cells of every value equal to value. A quarter of a tolerance more covers the rounding of
// the bounds; cell_of never decreases, so the cells between theirs hold them all.
struct CellSpan {
    int64_t first;
    int64_t last;
};
CellSpan span_of(double value) {
    constexpr double margin = 1.25 * tolerance;
    return {cell_of(value - margin), cell_of(value + margin)};
}

// The formats of a list by their values, so that a new record's equal is found without walking
// the list. A key holds what two equal formats share: the six sizes exactly and the cells of the
// three doubles. A record's equals have the keys of the cells its doubles' spans touch: one key
// for values written with six decimals, a few for others. The keys' hashes lead to list
// indexes in an open-addressed table; every index met under the same hash is tested with
// VantryFormats::equal, which alone decides. As a cell holds few formats that are not equal, a
// lookup meets few of them however the values crowd.
class FormatIndex {
public:
    // expected: about how many formats are still to come, so that the table is sized once.
    FormatIndex(const VantryFormats& formats, size_t expected) : formats_(formats) {
        while (slot_bits_ < 30 && full(size_t(formats.count()) + expected)) {
            ++slot_bits_;
        }
        allocate();
        // Every format is indexed, equal ones included: equality within a tolerance is not
        // transitive, so a new record may equal only the second of two.
        for (int i = 0; i < formats.count(); ++i) {
            insert(i, hash_of(key_of(formats.at(i))));
        }
    }

    // What a lookup of one record needs: its key's hash and the cells of its doubles' spans.
    struct Probe {
        uint64_t hash;
        CellSpan spans[3];
    };

    // Starts the lookup of record: the slot it will read first is fetched from memory meanwhile.
    Probe probe(const VantryFormats::format_str& record) const {
        Probe probe{};
        probe.spans[0] = span_of(record.aspect);
        probe.spans[1] = span_of(record.scaleX);
        probe.spans[2] = span_of(record.scaleY);
        probe.hash = hash_of(key_of(record));
        __builtin_prefetch(&slots_[home_of(uint32_t(probe.hash >> 32))]);
        return probe;
    }

    bool has_equal(const VantryFormats::format_str& record, const Probe& probe) const {
        const CellSpan* spans = probe.spans;
        if (std::all_of(spans, spans + 3, [](const CellSpan& s) { return s.first == s.last; })) {
            return holds_equal(probe.hash, record);
        }
        if (std::any_of(spans, spans + 3, [](const CellSpan& s) { return s.last - s.first > 3; })) {
            return in_list(record);  // values far beyond those a line may hold
        }
        Key key = key_of(record);
        for (key.cells[0] = spans[0].first; key.cells[0] <= spans[0].last; ++key.cells[0]) {
            for (key.cells[1] = spans[1].first; key.cells[1] <= spans[1].last; ++key.cells[1]) {
                for (key.cells[2] = spans[2].first; key.cells[2] <= spans[2].last; ++key.cells[2]) {
                    if (holds_equal(hash_of(key), record)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // index: the list's index of a record whose key has that hash.
    void insert(int index, uint64_t hash) {
        if (full(used_ + 1)) {
            grow();
        }
        place(uint32_t(hash >> 32), uint32_t(index) + 1);
        ++used_;
    }

private:
    struct Key {
        int32_t sizes[6];
        int64_t cells[3];
    };
    // The upper half of a key's hash (the tag) and one more than the list's index of its record;
    // 0 marks a free slot.
    struct Slot {
        uint32_t tag;
        uint32_t entry;
    };
    struct Free {
        void operator()(Slot* slots) const { std::free(slots); }
    };

    static uint64_t hash_of(const Key& key) {
        uint64_t hash = 1469598103934665603ull;
        for (const int32_t size : key.sizes) {
            hash = (hash ^ uint32_t(size)) * 1099511628211ull;
        }
        for (const int64_t cell : key.cells) {
            hash = (hash ^ uint64_t(cell)) * 1099511628211ull;
        }
        // The slot comes from the high bits: mix the low ones up.
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdull;
        hash ^= hash >> 33;
        return hash;
    }

    // At most three slots in four are taken: the probes stay short.
    bool full(size_t used) const { return 4 * used > 3 * (size_t(1) << slot_bits_); }

    // The slot of a tag: its upper bits, as many as the table's size takes, so that the table
    // grows from the tags alone without reading the list again.
    size_t home_of(uint32_t tag) const { return size_t(tag) >> (32 - slot_bits_); }

    bool holds_equal(uint64_t hash, const VantryFormats::format_str& record) const {
        const size_t mask = size_ - 1;
        const auto tag = uint32_t(hash >> 32);
        for (size_t at = home_of(tag); slots_[at].entry != 0; at = (at + 1) & mask) {
            if (slots_[at].tag == tag &&
                VantryFormats::equal(formats_.at(int(slots_[at].entry - 1)), record)) {
                return true;
            }
        }
        return false;
    }

    bool in_list(const VantryFormats::format_str& record) const {
        for (int i = formats_.count() - 1; i >= 0; --i) {
            if (VantryFormats::equal(formats_.at(i), record)) {
                return true;
            }
        }
        return false;
    }

    void place(uint32_t tag, uint32_t entry) {
        const size_t mask = size_ - 1;
        size_t at = home_of(tag);
        while (slots_[at].entry != 0) {
            at = (at + 1) & mask;
        }
        slots_[at] = Slot{tag, entry};
    }

    // A large table lies in huge pages, aligned to them, where the system has them: its slots
    // are read at random, and with small pages nearly every lookup would also miss the address
    // cache.
    void allocate() {
        const size_t count = size_t(1) << slot_bits_;
        const size_t bytes = count * sizeof(Slot);
        void* memory =
            bytes >= huge_page ? std::aligned_alloc(huge_page, bytes) : std::malloc(bytes);
        if (!memory) {
            throw std::bad_alloc();
        }
        prefer_huge_pages(memory, bytes);
        std::memset(memory, 0, bytes);
        slots_.reset(static_cast<Slot*>(memory));
        size_ = count;
    }

    void grow() {
        const std::unique_ptr<Slot[], Free> old = std::move(slots_);
        const size_t old_size = size_;
        ++slot_bits_;
        allocate();
        for (size_t i = 0; i < old_size; ++i) {
            if (old[i].entry != 0) {
                place(old[i].tag, old[i].entry);
            }
        }
    }

    static Key key_of(const VantryFormats::format_str& r) {
        return Key{{r.width, r.height, r.x0, r.y0, r.x1, r.y1},
                   {cell_of(r.aspect), cell_of(r.scaleX), cell_of(r.scaleY)}};
    }

    const VantryFormats& formats_;
    std::unique_ptr<Slot[], Free> slots_;
    size_t size_ = 0;
    int slot_bits_ = 10;
    size_t used_ = 0;
};

// About how many format lines are left in a file: enough to size the index once, never more
// than a few times too many.
size_t lines_expected(std::FILE* file) {
    struct stat status {};
    const long at = std::ftell(file);
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || at < 0 ||
        status.st_size <= at) {
        return 0;
    }
    constexpr off_t typical_line = 48;
    return size_t(std::min<off_t>((status.st_size - at) / typical_line, off_t(1) << 26));
}

// The lines of a file in the pieces fgets with a buffer of 256 characters gives: up to and with
// the next newline, at most 255 characters. Read in large blocks, and handed out terminated in
// place, without a copy or a call per line.
class LinePieces {
public:
    explicit LinePieces(std::FILE* file) : file_(file), buffer_(new char[block + 1]) {}

    // Null at the end of the file (or when it can no longer be read).
    const char* next() {
        if (cut_) {
            *cut_ = kept_;
            cut_ = nullptr;
        }
        for (;;) {
            const size_t left = end_ - begin_;
            const size_t most = std::min(left, longest);
            char* piece = buffer_.get() + begin_;
            const void* newline = std::memchr(piece, '\n', most);
            size_t length = 0;
            if (newline) {
                length = size_t(static_cast<const char*>(newline) - piece) + 1;
            } else if (left >= longest || at_end_) {
                length = most;
            }
            if (length > 0) {
                begin_ += length;
                cut_ = piece + length;
                kept_ = *cut_;
                *cut_ = '\0';
                return piece;
            }
            if (at_end_) {
                return nullptr;
            }
            refill();
        }
    }

private:
    static constexpr size_t block = size_t(1) << 16;
    static constexpr size_t longest = 255;

    // Moves the rest of the block (less than a piece) to its start and reads behind it.
    void refill() {
        const size_t left = end_ - begin_;
        std::memmove(buffer_.get(), buffer_.get() + begin_, left);
        begin_ = 0;
        end_ = left;
        const size_t read = std::fread(buffer_.get() + end_, 1, block - end_, file_);
        end_ += read;
        at_end_ = read == 0;
        // What a piece that ends with the data is terminated over.
        buffer_[end_] = '\0';
    }

    std::FILE* file_;
    std::unique_ptr<char[]> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool at_end_ = false;
    // Where the last piece was terminated, and the character that stood there.
    char* cut_ = nullptr;
    char kept_ = '\0';
};

// A save writes <file>.new-<process>-<n> and renames it over the file.
constexpr const char* temporary_mark = ".new-";

// The process of a temporary file's name, or 0 when the name is not one of target's temporary
// files.
pid_t temporary_owner(const std::string& name, const std::string& target_name) {
    const std::string prefix = target_name + temporary_mark;
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    const char* at = name.c_str() + prefix.size();
    const char* end = name.c_str() + name.size();
    long long owner = 0;
    const auto pid = std::from_chars(at, end, owner);
    unsigned long long serial = 0;
    if (pid.ec != std::errc() || pid.ptr == at || pid.ptr == end || *pid.ptr != '-' || owner <= 0 ||
        owner > std::numeric_limits<pid_t>::max()) {
        return 0;
    }
    const auto number = std::from_chars(pid.ptr + 1, end, serial);
    return number.ec == std::errc() && number.ptr == end && number.ptr != pid.ptr + 1 ? pid_t(owner)
                                                                                      : 0;
}

// Temporary files that a process left when it died while saving: nothing will ever rename or
// remove them. A file of a process that still runs (or whose number runs again) is left alone.
void remove_stale_temporaries(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string target_name = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* listing = target_name.empty() ? nullptr : opendir(directory.c_str());
    if (!listing) {
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        const pid_t owner = temporary_owner(entry->d_name, target_name);
        if (owner == 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat status {};
        if (fstatat(dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode)) {
            unlinkat(dirfd(listing), entry->d_name, 0);
        }
    }
    closedir(listing);
}

std::string fixed6(double value) {
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("0.000000");
}

}  // namespace

VantryFormats::~VantryFormats() {
    drop_option_text();
}

void VantryFormats::drop_option_text() {
    std::free(option_text_);
    option_text_ = nullptr;
}

bool VantryFormats::parse_line(const char* line, format_str& record) {
    record = format_str{};
    while (is_blank(*line)) {
        ++line;
    }
    if (*line != '"') {
        return false;  // empty, a comment or not a format
    }
    const char* name = line + 1;
    const char* name_end = std::strchr(name, '"');
    if (!name_end) {
        return false;
    }
    copy_name(record.name, name, size_t(name_end - name));
    const char* comma = std::strchr(name_end, ',');
    if (!comma) {
        return false;
    }
    FieldScanner scanner(comma + 1);
    // The fields up to the first one missing are kept.
    (void)(scanner.next(record.width) && scanner.next(record.height) &&
           scanner.next(record.aspect) && scanner.next(record.x0) && scanner.next(record.y0) &&
           scanner.next(record.x1) && scanner.next(record.y1) && scanner.next(record.scaleX) &&
           scanner.next(record.scaleY));
    if (scanner.fields() < 7) {
        return false;
    }
    const bool size_ok = record.width >= minimum_size && record.width <= maximum_size &&
                         record.height >= minimum_size && record.height <= maximum_size;
    const bool aspect_ok =
        record.aspect != 0.0 && record.aspect >= -maximum_aspect && record.aspect <= maximum_aspect;
    if (!size_ok || !aspect_ok || !scale_ok(record.scaleX) || !scale_ok(record.scaleY)) {
        return false;
    }
    if (record.scaleX == 0.0) {
        record.scaleX = 1.0;
    }
    if (record.scaleY == 0.0) {
        record.scaleY = 1.0;
    }
    // At least one column and one row, within the picture.
    record.x0 = std::clamp(record.x0, 0, record.width - 1);
    record.x1 = std::clamp(record.x1, record.x0, record.width - 1);
    record.y0 = std::clamp(record.y0, 0, record.height - 1);
    record.y1 = std::clamp(record.y1, record.y0, record.height - 1);
    return true;
}

bool VantryFormats::read_file(const char* path) {
    char found[FILE_PATH_MAX];
    if (file_find(path, found) == 0) {
        return false;
    }
    FILE* file = std::fopen(found, "r");
    if (!file) {
        return false;
    }
    read_stream(file);
    std::fclose(file);
    return count() > 0;
}

// Room for the records of the lines to come, made at once and in huge pages where the system has
// them: the records are written one after the other, and with small pages they would fault every
// few dozen.
void VantryFormats::make_room(size_t records) {
    // Beyond this, the list grows as the lines come.
    constexpr size_t most_at_once = size_t(1) << 22;
    const auto wanted = uint32_t(std::min(records, most_at_once));
    if (formats_.capacity - formats_.count < wanted && formats_.ensure(wanted) != 0) {
        prefer_huge_pages(formats_.data, size_t(formats_.capacity) * sizeof(format_str));
    }
}

// Each line is kept exactly when add_unique would keep it. A few valid lines wait, parsed, while
// the memory their lookups will read is fetched; each is decided when its turn comes, in file
// order.
void VantryFormats::read_stream(std::FILE* file) {
    const size_t expected = lines_expected(file);
    make_room(expected);
    FormatIndex index(*this, expected);
    LinePieces pieces(file);
    struct Waiting {
        format_str record;
        FormatIndex::Probe probe;
    };
    constexpr size_t ahead = 4;
    Waiting waiting[ahead];
    size_t first = 0;
    size_t waiting_count = 0;
    bool more = true;
    for (;;) {
        while (more && waiting_count < ahead) {
            const char* line = pieces.next();
            more = line != nullptr;
            Waiting& last = waiting[(first + waiting_count) % ahead];
            if (more && parse_line(line, last.record)) {
                last.probe = index.probe(last.record);
                ++waiting_count;
            }
        }
        if (waiting_count == 0) {
            return;
        }
        const Waiting& turn = waiting[first];
        first = (first + 1) % ahead;
        --waiting_count;
        if (index.has_equal(turn.record, turn.probe)) {
            continue;
        }
        // The list grows by half its size at least, so that reading stays linear.
        if (formats_.count == formats_.capacity && formats_.count >= 16) {
            make_room(formats_.count / 2);
        }
        drop_option_text();
        if (formats_.append(turn.record)) {
            index.insert(count() - 1, turn.probe.hash);
        }
    }
}

bool VantryFormats::write_stream(std::FILE* file) const {
    for (int i = 0; i < count(); ++i) {
        const format_str& r = at(i);
        if (std::fprintf(file, "\"%s\",%d,%d,%s,%d,%d,%d,%d,%s,%s\n", r.name, r.width, r.height,
                         fixed6(r.aspect).c_str(), r.x0, r.y0, r.x1, r.y1, fixed6(r.scaleX).c_str(),
                         fixed6(r.scaleY).c_str()) < 0) {
            return false;
        }
    }
    return true;
}

bool VantryFormats::write_file(const char* path, std::string* why) const {
    static std::atomic<unsigned> serial{0};
    const std::string target = path ? path : "";
    remove_stale_temporaries(target);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary =
            target + temporary_mark + std::to_string(getpid()) + "-" + std::to_string(serial++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        FILE* file = fdopen(fd, "w");
        const bool written = file && write_stream(file) && std::fflush(file) == 0 && fsync(fd) == 0;
        error = written ? 0 : errno != 0 ? errno : EIO;
        if (file ? std::fclose(file) != 0 : ::close(fd) != 0) {
            error = error ? error : errno;
        }
        if (!error && std::rename(temporary.c_str(), target.c_str()) != 0) {
            error = errno;
        }
        if (error) {
            ::unlink(temporary.c_str());
        }
    }
    if (error && why) {
        *why = std::strerror(error);
    }
    return error == 0;
}

bool VantryFormats::equal(const format_str& a, const format_str& b) {
    return a.width == b.width && a.height == b.height && a.x0 == b.x0 && a.y0 == b.y0 &&
           a.x1 == b.x1 && a.y1 == b.y1 && near(a.aspect, b.aspect) && near(a.scaleX, b.scaleX) &&
           near(a.scaleY, b.scaleY);
}

bool VantryFormats::fixes_scale(const format_str& record) {
    return !(near(record.scaleX, 1.0) && near(record.scaleY, 1.0));
}

bool VantryFormats::add_unique(const format_str& record) {
    for (int i = count() - 1; i >= 0; --i) {
        if (equal(at(i), record)) {
            return false;
        }
    }
    drop_option_text();
    format_str copy = record;
    copy.name[sizeof copy.name - 1] = '\0';
    return formats_.append(copy);
}

bool VantryFormats::add(const char* name, int width, int height, double aspect, int x0, int y0,
                        int x1, int y1, double scaleX, double scaleY) {
    format_str record{};
    copy_name(record.name, name ? name : "", name ? std::strlen(name) : 0);
    record.width = width;
    record.height = height;
    record.aspect = aspect;
    record.x0 = x0;
    record.y0 = y0;
    record.x1 = x1;
    record.y1 = y1;
    record.scaleX = scaleX;
    record.scaleY = scaleY;
    if (!formats_.append(record)) {
        return false;
    }
    drop_option_text();
    return true;
}

void VantryFormats::add_builtins() {
    const double four_by_three = 1.33333;
    const double sixteen_by_nine = 1.77778;
    add("2K-Film", 2048, 1556, 1.0, 0, 0, 2047, 1555, 1.0, 1.0);
    add("1K-Film", 1024, 778, 1.0, 0, 0, 1023, 777, 1.0, 1.0);
    add("HD", 1920, 1080, 1.0, 0, 0, 1919, 1079, 1.0, 1.0);
    add("PAL", 720, 576, four_by_three, 0, 0, 719, 575, 1.0, 1.0);
    add("PAL Letterbox", 720, 576, four_by_three, 0, 85, 719, 490, 1.0, 1.0);
    add("PAL Anamorphic", 720, 576, sixteen_by_nine, 0, 0, 719, 575, 1.0, 1.0);
    add("NTSC", 720, 486, four_by_three, 0, 0, 719, 485, 1.0, 1.0);
    add("NTSC Letterbox", 720, 486, four_by_three, 0, 72, 719, 413, 1.0, 1.0);
    add("NTSC Anamorphic", 720, 486, sixteen_by_nine, 0, 0, 719, 485, 1.0, 1.0);
}

bool VantryFormats::remove(int index) {
    if (index < 0 || index >= count() || !formats_.remove(uint32_t(index))) {
        return false;
    }
    drop_option_text();
    return true;
}

const char* VantryFormats::option_list() {
    if (option_text_) {
        return option_text_;
    }
    if (count() == 0) {
        add_builtins();
    }
    static const char custom[] = "Custom";
    static const char unknown[] = "Unknown";
    size_t length = sizeof custom;
    for (int i = 0; i < count(); ++i) {
        length += std::strlen(at(i).name[0] ? at(i).name : unknown) + 1;
    }
    char* text = static_cast<char*>(std::malloc(length));
    if (!text) {
        return nullptr;
    }
    prefer_huge_pages(text, length);
    char* end = text;
    for (int i = 0; i < count(); ++i) {
        const char* name = at(i).name[0] ? at(i).name : unknown;
        const size_t size = std::strlen(name);
        std::memcpy(end, name, size);
        end += size;
        *end++ = ',';
    }
    std::memcpy(end, custom, sizeof custom);
    option_text_ = text;
    return option_text_;
}

int VantryFormats::find(int width, int height, double aspect, int x0, int y0, int x1, int y1,
                        double scaleX, double scaleY) const {
    for (int i = count() - 1; i >= 0; --i) {
        const format_str& r = at(i);
        const bool scale_matches =
            !fixes_scale(r) || (near(r.scaleX, scaleX) && near(r.scaleY, scaleY));
        if (r.width == width && r.height == height && r.x0 == x0 && r.y0 == y0 && r.x1 == x1 &&
            r.y1 == y1 && near(r.aspect, aspect) && scale_matches) {
            return i;
        }
    }
    return count();
}
