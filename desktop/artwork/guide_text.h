// The text of the user guide: its sections, each a list of paragraphs and
// screenshots. make_artwork lays it out; a test reads the menu entries it
// names against the program's menus.
#pragma once

#include <vector>

namespace guide {

// A paragraph, or a paragraph with a screenshot after it (a PNG of the
// screenshot folder).
struct Block {
    // Points at a string literal with static storage, so the block owns nothing and the pointer
    // stays valid for the whole run. Every entry of GuideText gives it a value. Adjacent literals
    // in an entry are joined at compile time into one string, so the blank at the end or start of
    // each source piece is the only space between the words on either side of the break.
    const char* text;
    // The default member initializer keeps Block an aggregate, so an entry written with one string
    // leaves this null and only entries with a second string carry a file name. Code reading a
    // block has to test for null before using it. In the table below, three blocks carry a
    // picture, each the name of a PNG file, and all other blocks are text only.
    const char* picture = nullptr;
};

// A heading with the blocks under it, kept in the order they are listed. The struct holds no link
// to other sections, so the order of sections is only their position in GuideText.
struct Section {
    // Also a string literal, never null in the table. The first section's heading serves as the
    // title of the whole guide, and the headings of the later sections name the windows and
    // features they describe.
    const char* heading;
    // Built by copying from the brace lists below. The order of the vector is the order of the
    // paragraphs and pictures in the section. Every section in GuideText has at least one block,
    // so reading the first block of a section is never out of range.
    std::vector<Block> blocks;
};

inline const std::vector<Section> GuideText = {
    {"Vistaro user guide",
     {{"Vistaro is the desktop program of the Quorvex multispectral line-scan camera. It starts the imaging "
       "library, scans, shows and transforms images, measures colours and calibrates the camera. This guide "
       "describes what you can do with it, window by window."}}},
    {"Starting the program",
     {{"Start vistaro from the folder it is installed in. While the imaging library starts, a small window says "
       "\"initializing API\". The protocol panel of the main window then lists the start-up messages; the last "
       "one reads \"Init complete.\"."},
      {"The program keeps its settings in the file vistaro.xml in the folder Velmora/Vistaro below the folder "
       "named by PROGRAMDATA. The file is written when the program ends, before its windows close. When it "
       "cannot be written (a missing or read-only folder, or a read-only file), a message box \"Settings not "
       "saved\" names the file and the reason, the protocol says the same, and the settings changed in that run "
       "are lost; the program still ends. A damaged file is kept as vistaro.xml.bak and the protocol says so. A "
       "value in it that the program cannot read (a word where a number belongs, a choice that no list offers) "
       "does not stop the program: that setting takes its default, a message box \"Settings not read\" and the "
       "protocol name the file, the setting and the value, and the file is kept as vistaro.xml.bak; the file "
       "written at the end no longer holds the value."},
      {"When two copies of the program run on one settings file, each writes at its end only the settings it "
       "changed, onto the file as the other left it; a copy that changed nothing leaves the file alone. When the "
       "settings folder cannot be created or written, a message box \"Settings not kept\" says so at start, "
       "naming the folder and the reason; the program then runs with the settings it could read (the defaults "
       "when there is no folder), and those of the run are not kept."}}},
    {"The main window",
     {{"The main window after start-up: the menus, the tool bar and the protocol panel.", "main_window.png"},
      {"The menus File, Scan, View and Help hold the commands; commands that the installation does not offer are "
       "shown greyed. The tool bar offers, from the left: Open image, Save image, Scan, Scanner settings and "
       "Configure processing."},
      {"File > Save image and the Save image tool stay greyed in the main window: the main window holds no image. "
       "Images are saved from their own window (Image > Save image, below)."},
      {"The protocol panel fills the window. It shows what the program and the imaging library report; lines of "
       "the library start with \"[QXAPI]\". You can select and copy its text; it cannot be typed into, "
       "deleted or undone."}}},
    {"Opening images",
     {{"File > Open image (Ctrl+O, or the Open image tool) reads TIFF and FITS files; you can also drop files on "
       "the main window, anywhere on it (the protocol, the tool bar and the menu bar included), and each opens in "
       "an image window of its own, titled with the file name, in the order you dragged them; a file that cannot "
       "be opened is named in an error box, and the others still open. While a TIFF file is read, the bar of the "
       "\"loading image\" box shows how much of it is in. RGB, grey and "
       "multichannel images are shown as they are (16-bit unsigned samples by their high byte, signed 16-bit and "
       "32-bit integers by their value up to 255, negative ones black); for L*a*b* and 36-band spectral images the program first makes an RGB picture "
       "(\"please wait, creating display image\"), from spectra of every sample type: integer spectra show as "
       "the floating-point spectra Convert sample type makes them from (16-bit unsigned ones divided by 256). An L*a*b* "
       "image of 32-bit integers is shown when its samples are signed and each lies within 16 bits (a 16-bit "
       "L*a*b* image converted to 32-bit signed). An image that cannot be shown (an L*a*b* image of fewer than "
       "three channels, or of 32-bit integers that are unsigned or beyond 16 bits) keeps its window, which says "
       "why; it can still be saved and converted."},
      {"Closing an image window removes its image from the imaging library. When the image was never saved, or "
       "has changed since it was last saved (scan and command results, a crop), the program first asks \"save "
       "changes?\": Yes saves it through the save dialog, No discards it, Cancel keeps the window open. Quitting "
       "the program or closing the main window asks once for all such images; images opened from a file and "
       "left unchanged close without a question. A command that fails (a crop with the selection beside the image) "
       "changes nothing and asks nothing. When a save fails, the window stays open and keeps the keyboard. When "
       "a save from that question marks values in its file (a TIFF file of floating-point values, below), the "
       "window stays open and the program does not end, so that you can save the image again as FITS; closing "
       "it again closes it."},
      {"While a question or dialog of the program is open, it stays in front of every program window, whichever "
       "you click: the colorimetry window, an image window or the main window; the other windows wait until it "
       "is answered. The colorimetry window, otherwise kept above the other program windows (when it is shown at "
       "start too), gives way while a question, a dialog or a wait box is up and takes its place back after it. "
       "When you cancel closing an image window, it keeps the keyboard."}}},
    {"Zoom and selection",
     {{"An image window opens at zoom 1. Turn the mouse wheel to zoom in and out (with Shift in small steps), "
       "press Ctrl+1 to Ctrl+9 for zoom 1 to 9 and Ctrl+W to fit the image into the window. Ctrl and the wheel "
       "change the display gamma of 8-bit multichannel images. Zoomed in far enough, every pixel is labelled "
       "with its sample values."},
      {"The keys S, H, Z and M choose what dragging with the left mouse button does: S selects a rectangle, H "
       "moves the image, Z zooms to the rectangle you drag, M draws a line. The selection is the rectangle the "
       "selection, profile and measurement commands work on: a rectangle dragged over the image's edge keeps its "
       "part on the image; one dragged wholly beside the image stays there, outlined where you dragged it, and "
       "is no selection of the image."},
      {"For multichannel images, Space shows the next channel (Ctrl+Space the previous one), the keys 1 to 4 "
       "choose the channels shown and Ctrl+Shift+G, Ctrl+Shift+R and Ctrl+Shift+A show one channel as grey, "
       "three channels as RGB or the mean of all channels. The box at the top left shows the pointer's position "
       "and the samples under it (dashes beside the image)."}}},
    {"Image commands",
     {{"Each image window has its own menu; its commands work on that window's image."},
      {"Image > Save image (Ctrl+S) writes the image as a TIFF or FITS file. A TIFF file keeps floating-point "
       "values from -1000 to 1000 only: any other value, and one that is not a number, is written as -2000 (the "
       "open image keeps its values); a message box and the protocol then say how many values were marked so. A "
       "FITS file keeps every value. Values that the image already holds as -2000 (an image opened from such a "
       "file) are not counted again. When a save fails, the message box names the file and the system's reason, "
       "such as \"File name too long\" or \"Is a directory\"; a folder with the name the image would be saved "
       "under is named as a folder, and nothing is saved. Image > Convert sample type makes a "
       "copy with another sample type (8, 16 or 32 bits, signed or unsigned, or floating point) in a new window "
       "\"converted image\"; the image itself stays as it is, so its \"copy mode\" is greyed."},
      {"Image > Transform from: Raw image transforms a raw scan (an image of 8-bit samples, also in the 16-bit "
       "camera modes) with the current calibration and processing settings, as a scan does; 16-bit and "
       "floating-point images are refused with \"Only a raw RGB image may be used for this transformation\". When "
       "the imaging library refuses the scan, the message box and the protocol give its reason, for example what "
       "it expected of the raw image. Multichannel image makes spectral and sRGB images from a 12-channel image "
       "with the measurement condition you enter: each opens in a window of its own when its choice is \"floating "
       "point\", while \"no\", \"8bit/ch\" and \"16bit/ch\" make none, as the dialog says below the choices, "
       "and the L*a*b* choice is greyed, as nothing uses it; Spectral image makes a 16-bit L*a*b* image from a 36-band image; Fast 12-to-3 downmix "
       "mixes the 12 channels of a floating-point image into red, green and blue with weights you set; they are "
       "applied as set, so \"normalize channels to 1\" is greyed."},
      {"Image > Edit > Crop to selection cuts the image to the selection; Image > Edit > Copy selection as text > "
       "all puts the selected samples on the clipboard as tab-separated text (\"please wait, copying selection as "
       "text\"): 8-bit, 16-bit and floating-point samples, and the L*a*b* values of a 16-bit L*a*b* image as "
       "stored (L* unsigned, a* and b* signed); other sample types are refused with \"sample format not "
       "supported\". Both refuse a selection wholly beside the image with \"the selection lies outside the "
       "image\" and leave the image and the clipboard as they were."}}},
    {"Plots",
     {{"Plot > Selection intensity profile > horizontal averages every column of the selection over its rows "
       "(vertical: every row over its columns), channel by channel, and shows the profiles in a plot window "
       "\"selection profile\", one colour per channel. Only the part of the selection on the image is plotted; a "
       "selection wholly beside the image is refused with \"the selection lies outside the image\"."}}},
    {"Colorimetry",
     {{"View > Show colorimetry window opens the colorimetry window. While \"track spectrum\" is ticked, the "
       "selection of a spectral or L*a*b* image window follows the mouse: the picker square around the pointer "
       "(its size under \"picker\") becomes the selection and its part on the image is averaged; beside the image "
       "nothing is measured and every value shows \"\u2013\"; the reference stays. Only spectral and L*a*b* "
       "images are measured: over an RGB, grey or other multichannel image, over a window that shows no image, and "
       "before anything was measured, every value shows \"\u2013\" too. For a spectral image the window "
       "shows the spectrum, the chromaticity, xyY, XYZ, RGB in the chosen colour space and L*a*b*; for an "
       "L*a*b* image only L*a*b*: then xyY, XYZ and RGB show \"\u2013\", the spectrum strip is empty and the "
       "diagram shows no cross. Delta E (1976, 1994 or 2000) compares every colour with the reference; until "
       "a click has set a reference it shows \"\u2013\", and the click that sets it shows 0.000. Over an L*a*b* "
       "image of 32-bit signed integers the window shows the values the picture is drawn from. On a small screen "
       "the window opens at the right, below the program's menus, and its contents scroll."},
      {"Below, the window after a click on the white sample of a demo scan (the reference) with the pointer on a "
       "grey one.",
       "colorimetry.png"},
      {"A click averages the selection and makes that colour the reference. Over a spectral image it also marks "
       "the colour's chromaticity in the diagram, where the hull of the clicked colours is drawn, and, when "
       "\"protocol file\" names a file, appends a line with the spectrum and L*a*b* to it; a number in \"row "
       "ID\" counts up with every line. A click beside the image sets no reference and writes no line. When the "
       "protocol file cannot be written (a missing or read-only folder), every click says \"colorimetry picks not "
       "written to\" the file, and why, in the protocol, and a message box says it once per file. \"clear ref.\" and \"clear hull\" remove the clicked chromaticities "
       "and their hull; the reference stays until the next click. Changing the metric, the 1994 intent or the "
       "colour space computes the values shown again (the spectrum's, or an L*a*b* image's L*a*b* and delta "
       "E); where nothing is measured there is nothing to compute. The reference stays, and the protocol file gets no "
       "further line."},
      {"To keep a selection you dragged on a spectral or L*a*b* image (for cropping, copying, profiles or the "
       "patch grid), untick \"track spectrum\": while it is ticked the next mouse move over the image replaces "
       "the selection. Unticked, the image windows give the colorimetry window no values."},
      {"The greyed controls are not available in this version: \"set ref.\", \"clear track\", \"clear "
       "collection\", \"export collection...\" and the greyed picker options. Spectra cannot be collected or "
       "exported from this window; the protocol file keeps the clicked ones, and Measure patch grid writes the "
       "spectra of many patches at once. While a wait box or the scan's progress window is up, the colorimetry "
       "window keeps its look (its greyed controls greyed, the others as they are) but takes no clicks or keys "
       "until the box has gone."}}},
    {"Scanning",
     {{"Scan > Scan now (or the Scan tool) scans with the active scanner module; a progress window shows the "
       "scanner's state. Cancel, Escape or closing the progress window stops the scan, and the protocol says "
       "\"scan cancelled\"; a scan that has ended by then is not stopped and its results open. The raw scan is corrected (dark signal, shading), split into "
       "its channels and rectified with the geometry calibration, and every result chosen under Configure "
       "processing opens in a window of its own: \"image - multichannel\", \"image - spectral\", \"image - "
       "sRGB\" and \"image - L*a*b\". With no result chosen, the corrected raw image is shown. When the "
       "processing fails (for example a measurement condition made for another sensor width), the scan opens in "
       "a \"raw scanner image\" window, so that you can save it, and the message box gives the reason. A "
       "measurement condition that the imaging library does not know is refused before the scan starts; when "
       "the library found its archive damaged (for example cut short), the protocol at start and the refusal name "
       "the archive and the reason (\"is damaged (Not a zip archive)\")."},
      {"Scan > Configure processing sets how scans are processed: the camera's dynamic range and vertical "
       "reduction, dark offset correction, the crosstalk filter, the white reference's shading correction "
       "(\"dynamic WR\" before or after the geometric transform, from the cached white reference or from the "
       "white band of each scan), the measurement condition, auto crop, flips and gamma, and the results "
       "(multichannel, spectral, sRGB, L*a*b*, or the scanner's raw image instead). The output gamma must be above "
       "0 (\"output gamma: enter a value above 0\"), and an empty measurement condition is refused with \"enter a "
       "measurement condition\". In every number field of the program a comma or a point separates the decimals "
       "(0,45 is read as 0.45); a key or a paste the field cannot take is refused with a note below it saying why, "
       "and OK with a text that is no number of the field's range names the field, the text and the range. The WR cache image, the crop margins, the monitor RGB result, the setup ID, auto "
       "save with its path and file name format, the scan count and reset are greyed: the program does not use "
       "them and only keeps their values in its settings file, as their tooltips say; scans are not saved "
       "automatically. Scan > Scanner settings opens the scanner module's own settings; Scan > Manage scanner "
       "modules, centred on the main window, lists the modules found and activates another one.",
       "processing.png"},
      {"When a scanner module cannot be initialized (for example, the camera does not answer), a message box "
       "names the module and the reason, and the protocol says the same; the module stays chosen, and Scan now "
       "tries to initialize it again first: while that fails, the scan is refused with the reason. When the "
       "module chosen last is no longer installed, or a module does not support the program's interface, Scan "
       "now names it and says to choose another under Scan > Manage scanner modules."}}},
    {"Calibration tools",
     {{"Image > Compute from image holds the calibrations, each made from the image of its window:"},
      {"Geometry calibration: from a raw scan of the calibration chart, the rectification of the channels. It is "
       "written to geometry.xml in the settings folder (the program asks before replacing it) and used by every "
       "later scan and raw transformation."},
      {"Black reference: from a scan with the lens covered, the dark signal of every column (the mean of all rows), "
       "written as the imaging library's default black reference (blackref.8.current or blackref.16.current, in the "
       "folder QxApi beside the settings folder) and used at once; when that file exists, the program asks before "
       "replacing it. Its dialog asks only for the camera dynamics (the current processing setting, or 8 or 16 "
       "bits): it always uses the active image and every row of it, so its source is greyed, and its rows, unit, "
       "setup ID and remark are greyed and say so when pointed at."},
      {"White reference: from a scan of a white target (the active image, or another one chosen in the dialog), "
       "the smoothed brightness profile of every channel over the rows you give (or the entire image), written as "
       "a white-reference profile file. The file is the one named by the setting whitereference:profile_file, by "
       "default wr0001.xml in the developer folder (QUORVEX_DEV_DIR, else quorvex-dev in the temporary folder); "
       "the dialog's greyed destination shows it. Each OK writes the file again and keeps the dialog open; Cancel "
       "closes it. Setup ID and remark are greyed: the file keeps neither."},
      {"Color calibration: from a 12-channel image of a colour chart, the chart's barcode identifies its reference "
       "data (from a local folder or downloaded); the calibration writes a new measurement condition and shows "
       "delta E statistics of the patches in the protocol. When the chart's reference file is not in the local "
       "folder, the status and the protocol name the file, the chart and the folder looked in (\"ref100002.txt "
       "(chart 100002) not found in\" the folder; in the manual mode, which reads no barcode, the file and the "
       "folder). When no run is going, Close, the window's close box, "
       "Alt+F4 and Escape close the dialog. The calibration writes the condition's archive into "
       "the folder velmora/qxapi. An archive of that condition already there, whatever the letter case of its "
       "name (M2.DAT for M2), is refused with \"Output file exists!\", its path and the box to tick, unless "
       "\"overwrite existing dataset on disk\" is ticked, and is then replaced itself. After \"Success!\" the "
       "new condition is in use at once. "
       "Otherwise the status says where the archive was written and why it is not used: the imaging library "
       "reads its conditions from another folder (named), loading it failed (the condition loaded before stays "
       "in use; the protocol says why), or the program must be restarted. The status is shown whole, however "
       "long the paths it names: it wraps, and the dialog grows as it needs. In a reference file any run of "
       "blanks and tabs separates two fields (aligned columns), and blanks at a row's end count for nothing. "
       "A reference file whose data row holds "
       "text or misses a value ends with \"Calibration failed; see protocol for details\", and the protocol "
       "names the file, line, data row, field (with its wavelength) and value. A data folder that cannot be "
       "written is named with the system's reason. When the data folder holds several archives of one condition "
       "whose names differ only in letter case, the imaging library uses the first by name (capitals first: "
       "M2.DAT before m2.dat) and names them all in the protocol."},
      {"Measurement > Measure patch grid lays a grid of patches (the columns and rows you give) over the "
       "selection, or the whole image, marks and numbers them, averages every patch and writes one line per patch "
       "to a file; for spectral images each line holds the spectrum and its L*a*b*. Columns and rows take whole "
       "numbers from 1 to 1000000, the grid holds at most 1000000 patches and the output file must be named; the "
       "dialog refuses anything else, names the field or the limit and keeps what you typed. While the patches "
       "are measured, a wait box shows \"please wait, measuring patches\". Patches that lie outside the image are left out and those at its edge are cut to it, so line k "
       "of the file is the patch numbered k; when no patch lies inside the image, nothing is written. With \"append "
       "lines to file\" unticked, an output file that exists and is not empty is replaced only after you answer "
       "Yes to \"File already exists!\", which names it; No takes you back to the dialog with your entries. An "
       "output file that cannot be written (a folder, or a file in a missing or read-only folder) is refused: a "
       "message box names the file and the reason, nothing is measured or drawn, and the dialog keeps your "
       "entries. Without \"append lines to file\" the results replace the file only once all are written, so a "
       "full disk leaves the earlier results as they were; a file that cannot be written is named in a box with "
       "the system's reason."}}},
    {"Errors",
     {{"When something fails, a message box names the kind of error: imaging, scanner, library or API errors. "
       "After most of them the program goes on. A fatal error ends the program after its box is closed; the "
       "settings are still written (or a box says why they cannot be)."},
      {"When an image, or a converted copy of one, needs more memory than the computer can give, the box says so "
       "with the size needed (\"not enough memory: the image needs 43.2 GB\"), the protocol keeps a line, and "
       "the program goes on; close images or other programs and try again. Every image that cannot be opened "
       "leaves \"image not loaded from\" the file and the reason in the protocol."},
      {"The program replaces a file only once its new content is whole and on the disk: it writes a hidden file "
       "beside it, named after it (.<file name>.<16 hex digits>.tmp), and renames that over it, so a failed save "
       "or a power cut leaves the old file or the new one. A hidden .tmp file left beside a file is what a crash "
       "left behind; it can be deleted. The new file keeps the permissions (and, where the system allows, the "
       "owner) of the old one, and a save through a symbolic link replaces the file the link points to and "
       "keeps the link. A read-only file is not replaced: the save fails with \"the file is read-only\". "
       "Every failed write gives the system's reason; when the system refuses an image save (\"Permission "
       "denied\"), the box adds that the folder cannot be written or the file is read-only."}}},
    {"What is new in this version",
     {{"Number fields read a decimal comma and say why they refuse a key. Two copies of the program keep each "
       "other's settings, and a settings folder that cannot be created or written is named at start. Files "
       "dropped anywhere on the main window open. An image or a conversion that needs more memory than there is "
       "is named with its size, and the bar moves while a large TIFF is read. Escape closes the colour-calibration "
       "dialog after a run; the colorimetry window fits a small screen and shows delta E 0.000 at the click that "
       "sets the reference. Patch-grid results are replaced whole. Each is described above."}}},
    {"About the program",
     {{"Help > About Vistaro shows the release and build of the program. Click the picture or press any key to "
       "close it. Help > Vistaro guide opens this document in the desktop's PDF viewer; when no viewer takes it, "
       "the program names the file, so that you can open it yourself."}}},
};

} // namespace guide
