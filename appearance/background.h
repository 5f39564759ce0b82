// Background pictures of a colour scheme: the settings record (which picture, how it is
// recoloured, tiled or centred, whether text areas get it), and the set of pictures made
// from one settings record: the background picture and the button, button highlight and
// text-area pictures derived from it, with their average colours and the cache of copies
// tinted toward a colour.
//
// Two sets exist for the whole program: CurrentBackgroundImageData, the applied scheme's,
// which every window shows, and PreviewBackgroundImageData, the preview of the scheme being
// edited. Making a set again replaces its pictures; the replaced ones are let go through the
// deferred deletion (runtime/scheduler.h), and a window that still shows one keeps it alive
// by its own reference (controls/dpicture.h), so no window ever shows a freed picture.
//
// Everything runs on the user-interface thread.
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// The picture settings of a scheme. Each of the four groups holds an on flag (0 or 1) and
// three percentages, red, green and blue, -100 to 100.
struct BackgroundImageType {
    bool enabled = false;
    // The picture file; a name without a folder lies in the program folder.
    AnsiString image_file;
    // Group 1: recolours the background picture itself.
    int adjust_on = 0, adjust_red = 0, adjust_green = 0, adjust_blue = 0;
    // Group 2: the button picture is a recoloured copy when on, else the background itself.
    int button_on = 0, button_red = 0, button_green = 0, button_blue = 0;
    // Group 3: recolours the text-area picture (which exists only with apply_text_image).
    int text_on = 0, text_red = 0, text_green = 0, text_blue = 0;
    // Group 4: recolours the button highlight picture (a plain copy when off).
    int highlight_on = 0, highlight_red = 0, highlight_green = 0, highlight_blue = 0;
    // Text areas (edits, lists, memos) show the picture too.
    bool apply_text_image = false;
    // Tiled, or drawn once, centred.
    bool tile = false;
};

// One tinted copy of the background picture: the colour it was tinted toward and the copy
// (one reference held by the set).
struct AdjustedImage {
    int color = 0;
    DPicture* picture = nullptr;
};

// Set for the rest of the run once the appearance page has been filled without controls for
// group 3: from then on comparisons skip group 3.
extern bool IgnoreTextAdjust;

// Empties the record: not enabled, no file, every group value 0, both flags false.
void BackgroundImageTypeClear(BackgroundImageType& settings);
// 0 when equal, else the number of the first difference: 1 image_file (exact text), 2
// enabled, 3-6 the adjust group, 7-10 the text group (skipped with IgnoreTextAdjust), 11-14
// the highlight group, 15-18 the button group, 19 apply_text_image, 20 tile.
int BackgroundImageCompareDo(BackgroundImageType a, BackgroundImageType b);
// True when equal; a difference is written to the debug log with its number.
bool BackgroundImageCompare(BackgroundImageType a, BackgroundImageType b);
void BackgroundImageCopy(BackgroundImageType& to, const BackgroundImageType& from);
// Writes the enabled flag, the file and the two flags to the debug log.
void BackgroundImageLog(const BackgroundImageType& settings);

// The pictures made from one settings record.
struct BackgroundImageDataType {
    // As loaded, a bitmap, Tiled from the settings, recoloured by the adjust group when on.
    DPicture* background_image = nullptr;
    // A copy recoloured by the button group; only when button_on.
    DPicture* button_image = nullptr;
    // A copy recoloured by the highlight group (unchanged when off); with every background.
    DPicture* button_highlight_image = nullptr;
    // Not owned: button_image, else background_image.
    DPicture* effective_button_image = nullptr;
    // A copy recoloured by the text group (unchanged when off); only with apply_text_image.
    DPicture* text_area_image = nullptr;
    int text_area_average_color = 0;
    bool background_average_known = false;
    int background_average_color = 0;
    bool button_average_known = false;
    int button_average_color = 0;
    // Not owned: text_area_image.
    DPicture* effective_text_area_image = nullptr;
    // Not owned: effective_button_image when there is a text-area picture, else none.
    DPicture* text_area_highlight_image = nullptr;
    // Not owned: button_highlight_image.
    DPicture* effective_button_highlight_image = nullptr;
    // The settings the pictures were made from.
    BackgroundImageType settings;
    // Copies of the background picture tinted toward colours (colourschemes.h fills it).
    AList<AdjustedImage> adjusted_images;
    // Whether the set has been made once (it is cleared before its first use).
    bool used = false;
};

extern BackgroundImageDataType CurrentBackgroundImageData;
extern BackgroundImageDataType PreviewBackgroundImageData;

// Makes data (one of the two sets) hold the pictures of settings. Nothing happens when the
// settings equal the ones the set was made from (also when that load failed). When the other
// set was made from equal settings, its pictures and average colours are copied instead of
// reading the file and recolouring again.
void BackgroundImageDataInit(BackgroundImageDataType* data, BackgroundImageType settings);
// Hands every picture the set owns (tinted copies included) to the deferred deletion and
// empties adjusted_images; the picture fields keep their values until
// BackgroundImageDataTypeClear.
void BackgroundImageDataFree(BackgroundImageDataType* data);
// Sets every picture field to none, every colour and flag to 0 and adjusted_images to empty,
// without freeing anything; settings and used keep their values.
void BackgroundImageDataTypeClear(BackgroundImageDataType* data);
