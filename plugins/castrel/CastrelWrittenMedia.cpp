/*
 * Keeps a record of exactly which files a node's exports created, so that deletions touch nothing
 * else; it also holds the escaping and path helpers used by warnings and look-ups. begin_open runs
 * before the encoder opens a clip: it notes the expected track names, whether the folder already
 * existed, and which temporary files carrying this encoder's mark were already present. end_open
 * compares against that snapshot and adopts, by file identity and under the folder's key, only
 * temporaries that newly appeared; end_close then records the stamp of each adopted file found
 * under its final name. A file is deleted only while its name still holds the recorded file and,
 * once closed, that file is unchanged. A process-wide count per folder lets a node tell whether
 * other nodes wrote there; forget_all_but and clear release this node's share of those counts.
 */
#include "castrel/CastrelWrittenMedia.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "amt-entry-points/AmtMediaIdentity.h"
#include "host/Files.h"
#include "host/Messages.h"

namespace {

// The folders that the exports of the process's nodes have made files in, with the number of
// nodes that did.
struct WrittenFolders {
    std::mutex mutex;
    // For each folder key, the number of WrittenMedia objects whose folders_ holds that key. Each
    // object adds one when it first records the folder, not once per open.
    std::map<FolderKey, int> writers;
};

// A function-local static, built on first use and shared by every node in the process; each reader
// and writer of writers takes its mutex.
WrittenFolders& written_folders() {
    static WrittenFolders folders;
    return folders;
}

// The toolkit writes a track under its final name followed by this mark, Mordane's process id, a
// dash and a number, until the clip is closed.
constexpr const char* temporary_mark = ".partial-";

// Returns an empty list when the folder cannot be listed.
std::vector<std::string> listing(const std::string& directory) {
    std::vector<std::string> names;
    if (flist* list = flist_new(directory.c_str(), 0)) {
        for (int i = 0; i < flist_count(list); ++i) {
            names.push_back(flist_name(list, i));
        }
        flist_delete(list);
    }
    return names;
}

// The files of a clip with audio_tracks audio tracks: <base>V01.mxf and <base>A01.mxf ...
std::vector<std::string> clip_track_names(const std::string& directory, int audio_tracks) {
    // For example, directory "/m/Clip1/" with 2 audio tracks gives Clip1V01.mxf, Clip1A01.mxf and
    // Clip1A02.mxf. The V01 name is always present, so the list is never empty.
    const std::string base = clip_base_name(directory);
    std::vector<std::string> names{base + "V01.mxf"};
    for (int track = 1; track <= audio_tracks; ++track) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "A%02d.mxf", track);
        names.push_back(base + suffix);
    }
    return names;
}

bool all_digits(const std::string& text, size_t from) {
    // An empty tail fails, so "ClipV01.mxf.partial-42-" with nothing after the dash is not taken
    // as a temporary name.
    if (from >= text.size()) {
        return false;
    }
    for (size_t i = from; i < text.size(); ++i) {
        if (!isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// Characters that change how the text around them reads without showing themselves: the
// bidirectional controls, the line and paragraph separators, the zero-width space and U+FEFF.
bool reorders_or_hides(char32_t code) {
    return code == 0x061C || code == 0x200B || code == 0x200E || code == 0x200F ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0xFEFF;
}

// Appends name with what could break or blur the line escaped; quote, the character name goes
// between, too (none when 0).
void append_escaped(std::string& text, const std::string& name, char quote) {
    for (size_t at = 0; at < name.size();) {
        const char c = name[at];
        char32_t code = 0;
        // A length of 0 sends the byte to the escaping branches below.
        const size_t length = amt_utf8_sequence(name, at, code);
        // What passes: UTF-8 but the controls (C0, DEL, C1), what reorders or hides text, and
        // the escaped characters; each byte of anything else is escaped.
        if (length > 0 && code >= 0x20 && (code < 0x7F || code >= 0xA0) &&
            !reorders_or_hides(code) && (c != quote || quote == 0) && c != '\\') {
            text.append(name, at, length);
            at += length;
            continue;
        }
        // For example, name a"b with quote '"' becomes a\"b, and a backslash is always doubled.
        if ((c == quote && quote != 0) || c == '\\') {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else {
            // Any other byte becomes \xNN, so a reordering character that is three UTF-8 bytes
            // long shows as three escapes; eight bytes hold "\xNN" and its terminator.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X",
                          unsigned(static_cast<unsigned char>(c)));
            text += escaped;
        }
        ++at;
    }
}

}  // namespace

std::string quoted_name(const std::string& name) {
    return "\"" + escaped_name(name, '"') + "\"";
}

std::string escaped_name(const std::string& name, char quote) {
    std::string shown;
    append_escaped(shown, name, quote);
    return shown;
}

std::string escaped_text(const std::string& text) {
    // With quote 0, quote characters pass unescaped; backslashes are still escaped.
    return escaped_name(text, 0);
}

void warn_file_stays(const std::string& folder, const std::string& name, int error) {
    // Avoids a doubled slash when the folder already ends in one; an empty folder gives the bare
    // name.
    const char* separator = folder.empty() || folder.back() == '/' ? "" : "/";
    msgwarn("Castrel: failed to delete file: %s: %s",
            quoted_name(folder + separator + name).c_str(), std::strerror(error));
}

std::string clip_base_name(const std::string& directory) {
    // For example, "/a/Clip/" is trimmed to "/a/Clip" and gives "Clip"; "/" trims to "" and gives
    // "".
    const size_t slash = directory.find_last_not_of('/');
    const std::string trimmed = directory.substr(0, slash == std::string::npos ? 0 : slash + 1);
    const size_t start = trimmed.rfind('/');
    return trimmed.substr(start == std::string::npos ? 0 : start + 1);
}

std::string parent_folder(const std::string& directory) {
    // For example, "/a/b/" has end 3, slash 2 and parent_end 1, giving "/a". "/a" has no character
    // before its slash that is not a slash, so it gives "", as does a name with no slash.
    const size_t end = directory.find_last_not_of('/');
    const size_t slash = end == std::string::npos ? end : directory.rfind('/', end);
    const size_t parent_end =
        slash == std::string::npos ? slash : directory.find_last_not_of('/', slash);
    return parent_end == std::string::npos ? std::string() : directory.substr(0, parent_end + 1);
}

std::string media_path(const std::string& directory, const std::string& name) {
    std::string path = directory + "/" + name;
    // A path that would reach PATH_MAX comes back empty rather than truncated.
    return path.size() < PATH_MAX ? path : std::string();
}

std::string absolute_path(const std::string& path) {
    // An empty path stays empty. A relative path is joined to the working directory without
    // normalising "..", and the result is empty when the working directory cannot be read.
    if (path.empty() || path[0] == '/') {
        return path;
    }
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) {
        return std::string();
    }
    return std::string(current) + "/" + path;
}

WrittenMedia::~WrittenMedia() {
    // Releasing everything also takes this object's counts out of the process-wide table.
    clear();
}

std::map<std::string, std::string> WrittenMedia::temporary_names() const {
    std::map<std::string, std::string> names;
    // Maps each name in the folder of the form final name + mark + digits to that final name. With
    // mark ".partial-4242-", the name "ClipV01.mxf.partial-4242-7" maps to "ClipV01.mxf". Because
    // the mark includes the encoder's process id, another encoder's temporaries do not match.
    for (const std::string& name : listing(opening_.directory)) {
        for (const std::string& final_name : opening_.final_names) {
            const size_t digits = final_name.size() + opening_.temporary_mark.size();
            if (name.compare(0, final_name.size(), final_name) == 0 &&
                name.compare(final_name.size(), opening_.temporary_mark.size(),
                             opening_.temporary_mark) == 0 &&
                all_digits(name, digits)) {
                names.emplace(name, final_name);
            }
        }
    }
    return names;
}

void WrittenMedia::begin_open(const std::string& host_path, const std::string& directory,
                              int audio_tracks, pid_t encoder) {
    // Remembers which directory each host path was opened as; reopening the same host path
    // replaces the entry.
    opened_paths_[host_path] = directory;
    opening_ = Opening();
    opening_.host_path = host_path;
    opening_.directory = directory;
    opening_.final_names = clip_track_names(directory, audio_tracks);
    opening_.temporary_mark = temporary_mark + std::to_string(encoder) + "-";
    // The folder's prior existence and the temporaries already present form the baseline that
    // end_open compares against, so that only what this open produced is adopted.
    opening_.folder_was_there = file_is_directory(directory.c_str());
    for (const auto& name : temporary_names()) {
        opening_.there_before.insert(name.first);
    }
}

void WrittenMedia::end_open() {
    // final_names is empty only when no begin_open is pending, because opening_ is reset below and
    // clip_track_names always yields at least one name.
    if (opening_.final_names.empty()) {
        return;
    }
    open_ = OpenClip();
    open_.directory = opening_.directory;
    open_.host_path = opening_.host_path;
    // Nothing but this open ran in Mordane meanwhile: a folder that has appeared is its own.
    open_.made_folder = !opening_.folder_was_there && file_is_directory(opening_.directory.c_str());
    std::vector<MadeFile> made;
    for (const auto& name : temporary_names()) {
        MadeFile file;
        file.final_name = name.second;
        file.temporary_name = name.first;
        // Only temporaries that were absent at begin_open, and whose identity can be read, are
        // adopted.
        if (opening_.there_before.count(name.first) == 0 &&
            regular_file_identity(media_path(opening_.directory, name.first), file.identity)) {
            made.push_back(file);
        }
    }
    FolderKey key;
    // With nothing adopted, or no readable folder key, made_files stays false and end_close and
    // discard_open_clip do nothing for the files.
    if (!made.empty() && folder_key(opening_.directory, key)) {
        const auto inserted = folders_.emplace(key, Folder());
        // The process count rises only when this object first records the folder.
        if (inserted.second) {
            WrittenFolders& process = written_folders();
            const std::lock_guard<std::mutex> lock(process.mutex);
            ++process.writers[key];
        }
        Folder& folder = inserted.first->second;
        folder.directory = opening_.directory;
        // known_folder uses this to pick the folder that was opened most recently.
        folder.last_open = ++opens_;
        open_.made_files = true;
        open_.key = key;
        // Marks where this clip's files start in the folder's list, so that end_close and
        // discard_open_clip touch only them.
        open_.first_file = folder.files.size();
        folder.files.insert(folder.files.end(), made.begin(), made.end());
    }
    opening_ = Opening();
}

void WrittenMedia::end_close() {
    const auto folder = open_.made_files ? folders_.find(open_.key) : folders_.end();
    if (folder == folders_.end()) {
        return;
    }
    std::vector<MadeFile>& files = folder->second.files;
    for (size_t i = open_.first_file; i < files.size(); ++i) {
        FileIdentity found;
        FileStamp stamp;
        // A file still under its temporary name, or a final name that now holds another file, is
        // left unclosed.
        if (regular_file_status(media_path(open_.directory, files[i].final_name), found, stamp) &&
            same_file(found, files[i].identity)) {
            files[i].closed = true;
            files[i].stamp = stamp;
        }
    }
}

void WrittenMedia::delete_file(const std::string& directory, const std::string& folder,
                               const MadeFile& file, std::set<std::string>& kept,
                               std::set<std::string>& changed) const {
    // Tries the temporary name first, then the final name, since the recorded file may sit under
    // either.
    for (const std::string* name : {&file.temporary_name, &file.final_name}) {
        const std::string path = media_path(directory, *name);
        FileIdentity found;
        FileStamp stamp;
        if (!regular_file_status(path, found, stamp) || !same_file(found, file.identity)) {
            continue;
        }
        // A closed file whose stamp has changed since closing is reported in changed and left
        // alone; a file that was never closed is deleted whatever its stamp.
        if (file.closed && !same_stamp(stamp, file.stamp)) {
            changed.insert(*name);
        } else if (!file_delete(path.c_str())) {
            warn_file_stays(folder, *name, errno);
            kept.insert(*name);
        }
    }
}

void WrittenMedia::discard_open_clip() {
    const auto folder = open_.made_files ? folders_.find(open_.key) : folders_.end();
    if (folder != folders_.end()) {
        const std::vector<MadeFile>& files = folder->second.files;
        std::set<std::string> kept;
        std::set<std::string> changed;
        // kept and changed are local, so only the warnings delete_file issues tell of files that
        // stay.
        for (size_t i = open_.first_file; i < files.size(); ++i) {
            delete_file(open_.directory, open_.host_path, files[i], kept, changed);
        }
    }
    // Removing a directory removes only an empty one: what else is in it stays.
    if (open_.made_folder && file_is_directory(open_.directory.c_str())) {
        file_delete(open_.directory.c_str());
    }
}

std::string WrittenMedia::directory_of(const std::string& host_path) const {
    // A host path opened before resolves to the directory recorded at that open.
    const auto opened = opened_paths_.find(host_path);
    if (opened != opened_paths_.end()) {
        return opened->second;
    }
    // Another spelling of a folder that clips were made in is that folder.
    const std::string directory = absolute_path(host_path);
    FolderKey key;
    // Otherwise the path is made absolute and mapped, through its folder key, to the recorded
    // spelling of that folder, falling back to the absolute path.
    const auto folder = folder_key(directory, key) ? folders_.find(key) : folders_.end();
    return folder != folders_.end() ? folder->second.directory : directory;
}

bool WrittenMedia::others_wrote_in(const std::string& directory) const {
    FolderKey key;
    if (!folder_key(directory, key)) {
        return false;
    }
    WrittenFolders& process = written_folders();
    const std::lock_guard<std::mutex> lock(process.mutex);
    const auto writers = process.writers.find(key);
    // folders_ counts this object's own writer as 0 or 1, so a larger process count means some
    // other object also made files in the folder; an unreadable key gives false.
    return writers != process.writers.end() && writers->second > int(folders_.count(key));
}

bool WrittenMedia::known_folder(const std::string& directory, FolderKey& key) const {
    uint64_t last = 0;
    for (const auto& folder : folders_) {
        // Matches the exact recorded directory string and keeps the most recent open among the
        // matches; key is left untouched when nothing matches.
        if (folder.second.directory == directory && folder.second.last_open > last) {
            last = folder.second.last_open;
            key = folder.first;
        }
    }
    return last != 0;
}

bool WrittenMedia::wrote_into(const FolderKey& key) const {
    return folders_.count(key) != 0;
}

void WrittenMedia::delete_files_in(const FolderKey& key, const std::string& directory,
                                   const std::string& folder, std::set<std::string>& kept,
                                   std::set<std::string>& changed) const {
    const auto made = folders_.find(key);
    if (made == folders_.end()) {
        return;
    }
    // Covers every file recorded in the folder across all opens, trying them in the directory
    // spelling the caller passes.
    for (const MadeFile& file : made->second.files) {
        delete_file(directory, folder, file, kept, changed);
    }
}

void WrittenMedia::forget_all_but(const std::set<std::string>& host_paths,
                                  const std::set<FolderKey>& keys) {
    std::map<std::string, std::string> opened;
    for (const std::string& host_path : host_paths) {
        const auto path = opened_paths_.find(host_path);
        if (path != opened_paths_.end()) {
            opened.insert(*path);
        }
    }
    std::map<FolderKey, Folder> folders;
    for (auto& folder : folders_) {
        if (keys.count(folder.first) != 0) {
            // Only the values are moved, so folders_ still holds every key for the count loop
            // below.
            folders.emplace(folder.first, std::move(folder.second));
        }
    }
    // The lock is taken only when some folder is being dropped; each dropped folder lowers its
    // count, and a count that reaches zero is erased.
    if (folders.size() != folders_.size()) {
        WrittenFolders& process = written_folders();
        const std::lock_guard<std::mutex> lock(process.mutex);
        for (const auto& folder : folders_) {
            if (folders.count(folder.first) == 0 && --process.writers[folder.first] == 0) {
                process.writers.erase(folder.first);
            }
        }
    }
    opened_paths_ = std::move(opened);
    folders_ = std::move(folders);
    opening_ = Opening();
    // Any pending or open clip is forgotten as well, whatever is kept.
    open_ = OpenClip();
}

void WrittenMedia::clear() {
    // Forgets every path and folder, releasing all of this object's process-wide counts.
    forget_all_but({}, {});
}
