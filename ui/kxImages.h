#pragma once

#include <QIcon>
#include <QPixmap>

// The window's image list (16 x 16 pictures drawn for this program) and the program's picture.
namespace KxImages {
enum Index : int {
    Running = 0,  // blue triangle pointing right
    Success = 1,  // green check mark
    Failure = 2,  // red cross
    Open = 3,     // open yellow folder with a green arrow
    New = 4,      // blank page with a star
    Save = 5,     // blue floppy disk
    SaveAs = 6,   // floppy disk with an arrow
    Update = 7,   // two green arrows in a circle
    Help = 8,     // blue question mark
    Home = 9,     // house
    Mail = 10,    // envelope
    About = 11,   // letter i in a speech bubble
    Config = 14,  // hammer and wrench
    Waiting = 15, // grey clock face: a row whose file is queued, not yet in hand
};

// The picture of an image-list entry at side x side pixels; null where the list has none.
QPixmap Image(int index, int side = 16);
QIcon Icon(int index);
// The program's picture, 128 x 128 unless asked otherwise.
QPixmap ProgramPicture(int side = 128);
QIcon ProgramIcon();
} // namespace KxImages
