// Background picture settings and the picture sets made from them (see background.h).
#include "appearance/background.h"

#include "appearance/pictures.h"
#include "foundation/paths.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"

// Builds and replaces the sets of pictures that a background settings record calls for.
// BackgroundImageDataInit drives the work: it compares the wanted settings with the stored ones,
// releases and clears the old set, then loads a picture or copies the other set's, and derives the
// button, highlight and text-area pictures from it. The two global sets are shared state, and each
// can serve as the source for the other. Releasing must come before clearing, because clearing
// only forgets the pointers.
bool IgnoreTextAdjust = false;
BackgroundImageDataType CurrentBackgroundImageData;
BackgroundImageDataType PreviewBackgroundImageData;

void BackgroundImageTypeClear(BackgroundImageType& settings) {
    settings = BackgroundImageType();
}

int BackgroundImageCompareDo(BackgroundImageType a, BackgroundImageType b) {
    if (!(a.image_file == b.image_file)) return 1;
    if (a.enabled != b.enabled) return 2;
    const int adjust_a[] = {a.adjust_on, a.adjust_red, a.adjust_green, a.adjust_blue};
    const int adjust_b[] = {b.adjust_on, b.adjust_red, b.adjust_green, b.adjust_blue};
    // The flag and three percentages are compared in order, so the result tells which one differs:
    // if only adjust_green differs, i is 2 and the result is 5.
    for (int i = 0; i < 4; ++i)
        if (adjust_a[i] != adjust_b[i]) return 3 + i;
    // Skipping this group leaves the later numbers unchanged, so a logged number means the same
    // field in either mode.
    if (!IgnoreTextAdjust) {
        const int text_a[] = {a.text_on, a.text_red, a.text_green, a.text_blue};
        const int text_b[] = {b.text_on, b.text_red, b.text_green, b.text_blue};
        for (int i = 0; i < 4; ++i)
            if (text_a[i] != text_b[i]) return 7 + i;
    }
    const int high_a[] = {a.highlight_on, a.highlight_red, a.highlight_green, a.highlight_blue};
    const int high_b[] = {b.highlight_on, b.highlight_red, b.highlight_green, b.highlight_blue};
    for (int i = 0; i < 4; ++i)
        if (high_a[i] != high_b[i]) return 11 + i;
    const int button_a[] = {a.button_on, a.button_red, a.button_green, a.button_blue};
    const int button_b[] = {b.button_on, b.button_red, b.button_green, b.button_blue};
    for (int i = 0; i < 4; ++i)
        if (button_a[i] != button_b[i]) return 15 + i;
    if (a.apply_text_image != b.apply_text_image) return 19;
    if (a.tile != b.tile) return 20;
    return 0;
}

bool BackgroundImageCompare(BackgroundImageType a, BackgroundImageType b) {
    int difference = BackgroundImageCompareDo(a, b);
    if (difference) dmsg("BackgroundImageCompare differs at %d", difference);
    return difference == 0;
}

void BackgroundImageCopy(BackgroundImageType& to, const BackgroundImageType& from) {
    to = from;
}

void BackgroundImageLog(const BackgroundImageType& settings) {
    dmsg("background image: enabled %d file {%s} text image %d tile %d", settings.enabled ? 1 : 0,
         settings.image_file.c_str(), settings.apply_text_image ? 1 : 0, settings.tile ? 1 : 0);
}

// Resets the whole record by assigning a default one, then puts back the two saved values. Owned
// pictures must already have been released, since their pointers are lost here.
void BackgroundImageDataTypeClear(BackgroundImageDataType* data) {
    BackgroundImageType settings = data->settings;
    // If used were lost, the next BackgroundImageDataInit would take the set for a new one and
    // clear it without releasing its pictures.
    bool used = data->used;
    data->adjusted_images.Clear();
    *data = BackgroundImageDataType();
    data->settings = settings;
    data->used = used;
}

namespace {

// Hands the owner's reference of the picture to the deferred deletion.
void ReleaseSoon(DPicture* picture, const char* name) {
    if (!picture) return;
    if (name) imsg("DeleteSoon %s", name);
    // The deferred reference is made before the owner's is released, so the picture isn't left
    // without a reference in between.
    DeleteSoon(new DPictureRef(picture));
    DPicture::Release(picture);
}

} // namespace

// The effective_ fields and text_area_highlight_image are left out because they only alias
// pictures released here; releasing them too would drop one reference twice.
void BackgroundImageDataFree(BackgroundImageDataType* data) {
    ReleaseSoon(data->button_image, "button_image");
    ReleaseSoon(data->background_image, "background_image");
    ReleaseSoon(data->text_area_image, "text_area_image");
    ReleaseSoon(data->button_highlight_image, "button_highlight_image");
    for (int i = 0; i < data->adjusted_images.Count(); ++i)
        ReleaseSoon(data->adjusted_images.Item(i).picture, nullptr);
    data->adjusted_images.Clear();
}

void BackgroundImageDataInit(BackgroundImageDataType* data, BackgroundImageType settings) {
    if (!data->used) {
        BackgroundImageDataTypeClear(data);
        data->used = true;
    }
    if (BackgroundImageCompare(data->settings, settings)) {
        imsg("BackgroundImageDataInit hasn't changed");
        return;
    }
    imsg("BackgroundImageDataInit has changed");
    BackgroundImageDataType* other =
        data == &PreviewBackgroundImageData   ? &CurrentBackgroundImageData
        : data == &CurrentBackgroundImageData ? &PreviewBackgroundImageData
                                              : nullptr;
    // The used test matters because a set never made holds default settings but no pictures.
    const BackgroundImageDataType* copy_from =
        other && other->used && BackgroundImageCompare(other->settings, settings) ? other : nullptr;

    BackgroundImageDataFree(data);
    BackgroundImageDataTypeClear(data);
    // Stored before loading, so a failed load is remembered and the same settings don't trigger
    // another attempt.
    BackgroundImageCopy(data->settings, settings);

    DPicture* background = nullptr;
    if (settings.image_file.Length() > 0 && settings.enabled) {
        if (copy_from) {
            background = CopyPicture(copy_from->background_image);
        } else {
            // Only the local name gets the folder; the stored settings keep the text as given,
            // which later comparisons rely on.
            AnsiString file = settings.image_file;
            if (!HasPath(file)) file = PathFile(file);
            background = LoadPicture(file);
        }
        // A picture of zero height counts as a failed load, leaving the set without pictures.
        if (background && background->Height() == 0) {
            DPicture::Release(background);
            background = nullptr;
        }
    }
    data->background_image = background;
    if (!background) return;

    background->Bitmap(); // a JPEG image becomes a bitmap of the same pixels
    background->Tiled = settings.tile;
    // A copied background already carries this recolouring, and a second pass would apply the
    // percentages twice. It precedes the derived copies, so their own adjustments build on the
    // recoloured background.
    if (settings.adjust_on && !copy_from)
        AdjustPicture(background, settings.adjust_red, settings.adjust_green, settings.adjust_blue);
    if (settings.button_on)
        data->button_image =
            copy_from ? CopyPicture(copy_from->button_image)
                      : CopyAndAdjustPicture(background, settings.button_red, settings.button_green,
                                             settings.button_blue);
    data->effective_button_image = data->button_image ? data->button_image : background;
    // Without a source set, both known flags stay false from the clearing above.
    if (copy_from) {
        data->background_average_known = copy_from->background_average_known;
        data->background_average_color = copy_from->background_average_color;
        data->button_average_known = copy_from->button_average_known;
        data->button_average_color = copy_from->button_average_color;
    }
    if (copy_from)
        data->button_highlight_image = CopyPicture(copy_from->button_highlight_image);
    else if (settings.highlight_on)
        data->button_highlight_image = CopyAndAdjustPicture(
            background, settings.highlight_red, settings.highlight_green, settings.highlight_blue);
    else
        data->button_highlight_image = CopyAndAdjustPicture(background, 0, 0, 0);
    // Equal settings mean the source set was made with the same apply_text_image value.
    if (settings.apply_text_image) {
        if (copy_from)
            data->text_area_image = CopyPicture(copy_from->text_area_image);
        else if (settings.text_on)
            data->text_area_image = CopyAndAdjustPicture(background, settings.text_red,
                                                         settings.text_green, settings.text_blue);
        else
            data->text_area_image = CopyAndAdjustPicture(background, 0, 0, 0);
        data->text_area_average_color = copy_from ? copy_from->text_area_average_color
                                                  : AveragePictureColor(data->text_area_image);
    }
    // These aliases are set last, once the pictures they point to exist; without apply_text_image
    // both text-area ones are null.
    data->effective_text_area_image = data->text_area_image;
    data->effective_button_highlight_image = data->button_highlight_image;
    data->text_area_highlight_image =
        data->effective_text_area_image ? data->effective_button_image : nullptr;
}
