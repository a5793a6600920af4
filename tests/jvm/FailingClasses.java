// Classes that exist but cannot be started: BadInit's static initializer
// throws, and BadSuper's superclass is removed from the classes after they
// are compiled.
class BadInit {
    static final int VALUE = fail();

    static int fail() {
        throw new IllegalStateException("static block failed");
    }

    public static void main(String[] args) {}
}

class MissingBase {}

class BadSuper extends MissingBase {
    public static void main(String[] args) {}
}
