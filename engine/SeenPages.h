// The record of the pages the player has seen, kept across runs for each game folder in the
// user's data folder. A page is known by the script position of the wait that ends it, and the
// whole record by a digest of the script it was made with: an edited script starts with nothing
// seen. The game's own files are never touched.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

#include "engine/Result.h"

class CSeenPages {
  public:
    // The digest that names a script's record.
    static std::string Digest(const unsigned char* script, size_t size);

    // Reads the record at `path` for the script with `digest`. A missing file, one made for
    // another script, or one that cannot be read or is broken leaves nothing seen; the last two
    // give the reason (the game goes on all the same).
    VelResult<void> Open(const std::string& path, const std::string& digest);
    // Forgets everything; pages added after are kept in memory only (no game folder, or a test).
    void Close();

    bool Seen(size_t pos) const { return m_seen.count(pos) != 0; }
    size_t Count() const { return m_seen.size(); }
    // Marks the page ending at `pos` seen; a page not seen before is written to the record at
    // once, whole, so that the file is always the old record or the new one. Gives the reason
    // when it could not be written (the record in memory keeps the page).
    VelResult<void> Add(size_t pos);

    const std::string& Path() const { return m_path; }

  private:
    VelResult<void> Write() const;

    std::string m_path;
    std::string m_digest;
    std::unordered_set<size_t> m_seen;
};
