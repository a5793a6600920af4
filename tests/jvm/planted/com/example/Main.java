// Planted in a start's current directory: it must never run.
package com.example;

public class Main {
    public static void main(String[] args) {
        System.out.println("the planted class ran");
    }
}
