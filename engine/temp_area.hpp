// The temporary folder of one installation and the temporary files (archive entries of kind 5)
// the archive put into it. The files live only while the installation runs: the area removes
// them, then its folder, when it ends.
#pragma once

#include <string>
#include <vector>

namespace ov {

class TempArea {
public:
    // Becomes the active area (the one the file notifications add to) until it is destroyed.
    explicit TempArea(std::wstring folder);
    // Stops being the active area, then removes every listed file and the folder. Each removal
    // stands alone and its failure is ignored: a folder that still holds something stays.
    ~TempArea();
    TempArea(const TempArea&) = delete;
    TempArea& operator=(const TempArea&) = delete;

    // The area of the installation in progress, or null.
    static TempArea* Active();

    void Add(const std::wstring& path) { files_.push_back(path); }
    const std::wstring& folder() const { return folder_; }
    const std::vector<std::wstring>& files() const { return files_; }

private:
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

} // namespace ov
