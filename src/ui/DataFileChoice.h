#pragma once

#include <functional>
#include <optional>
#include <string>

#include "measure/MeasurementRecords.h"

namespace vsm {

class IMessageBoxes;
class Preferences;

struct DataFileChoiceInputs {
    IMessageBoxes& boxes;
    // "VSM Select Data File" in `folder`, name preset; nullopt when cancelled.
    std::function<std::optional<std::string>(const std::string& folder, const std::string& name)>
        openDialog;
    // The identification line an existing file must carry (one- or two-axis).
    std::function<std::string()> identification;
    // 0, or -1 when the header cannot be read; the title comes back in `title`.
    std::function<int(const std::string& path, std::string& title)> readHeader;
    // "VSM Datafile Title"; nullopt when cancelled.
    std::function<std::optional<std::string>()> askTitle;
    // "VSM Sample Properties", prefilled; nullopt when cancelled.
    std::function<std::optional<TSampleDescription>(const TSampleDescription&)> askSample;
    std::function<TSampleDescription()> sample;
    std::function<void(const TSampleDescription&)> setSample;
    // 0 when written.
    std::function<int(const std::string& path, const std::string& title, const TSampleDescription&)>
        createDataFile;
    // Adopts the file: current data file, map-header refresh, new-file flag.
    std::function<void(const std::string& path, bool isNew)> adopt;
    Preferences& preferences;
    std::string preferencesKey;  // "SOFTWARE\Veltrix\VSM\Preferences"
    std::string datafileValue;   // per platform
    std::string baseFolder;      // the base folder, ending in a separator
};

// The Data File page's choice flow (Browse): an existing file is checked and
// its header read; a new one asks for its title and sample first and is
// created. Any failure or cancel keeps the previous data file and the stored
// location. Host thread.
class DataFileChoice {
  public:
    explicit DataFileChoice(DataFileChoiceInputs in);

    // True when a file was adopted.
    bool Browse();
    // A file made current elsewhere (a sequence, the default file): the page
    // shows it and the stored location remembers it.
    void Show(const std::string& path);

    std::string txtPath;      // the folder
    std::string txtDatafile;  // the name
    std::string txtTitle;
    // "[name]" or "[No Datafile]", for the caption.
    std::string CaptionPart() const;

  private:
    DataFileChoiceInputs in_;
    std::string dialogFolder_;
};

}  // namespace vsm
