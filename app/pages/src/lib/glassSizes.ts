// The glass sizes the settings offer, in millilitres.
export const glassSizesMl = [200, 250, 330, 500] as const;
