// The water drop of the daily row, the step indicator, the word mark and the falling rain.
export const dropPath = "M12 1.6C12 1.6 3.6 10.6 3.6 15.6a8.4 8.4 0 0 0 16.8 0C20.4 10.6 12 1.6 12 1.6Z";
