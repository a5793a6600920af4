// A class the launcher finds but cannot start: it has no main.
public class NoMain {
    public static void run(String[] args) {}
}
