// The executable's splash image handed to the runtime's own splash-screen
// library before the VM is made, as the java command's -splash: does, so
// that java.awt.SplashScreen.getSplashScreen() returns it to the program.
#ifndef ADAPTER_SPLASH_SCREEN_SPLASH_SCREEN_H
#define ADAPTER_SPLASH_SCREEN_SPLASH_SCREEN_H

// The runtime's splash, once it was given the image.
struct HandedSplash {
    void (*close)(void);
};

// Gives the image the executable carries to the splash-screen library of
// the runtime at home. Nothing happens (and *splash says so) when the
// executable carries no image or the runtime has no such library (one
// without java.desktop): the launch goes on either way.
void handSplashToRuntime(const char* home, HandedSplash* splash);
// Closes the runtime's splash when the VM could not be made, so that no
// window is left standing over the error.
void closeHandedSplash(HandedSplash* splash);

#endif
