// The page's own labels, for the few languages that have them; the others use English whole.

export interface ExtraLabels {
  glassSize: string;
  stopAtGoal: string;
  stopAtGoalHint: string;
  followCursor: string;
  followCursorHint: string;
  dayStreak: string;
}

export const extraLabels: Record<string, ExtraLabels> = {
  en: {
    glassSize: "Glass size",
    stopAtGoal: "Stop at goal",
    stopAtGoalHint: "No more reminders once reached",
    followCursor: "Follow cursor",
    followCursorHint: "Show island on active monitor",
    dayStreak: "day streak",
  },
  fr: {
    glassSize: "Volume du verre",
    stopAtGoal: "Arrêt à l’objectif",
    stopAtGoalHint: "Arrêter les rappels une fois le but atteint",
    followCursor: "Suivre le curseur",
    followCursorHint: "Afficher sur l’écran actif",
    dayStreak: "jours de suite",
  },
  id: {
    glassSize: "Ukuran gelas",
    stopAtGoal: "Berhenti saat target tercapai",
    stopAtGoalHint: "Hentikan pengingat setelah mencapai target",
    followCursor: "Ikuti kursor",
    followCursorHint: "Tampilkan di monitor aktif",
    dayStreak: "hari berturut-turut",
  },
  hi: {
    glassSize: "गिलास का आकार",
    stopAtGoal: "लक्ष्य पर रुकें",
    stopAtGoalHint: "लक्ष्य पूरा होने पर रिमाइंडर रोकें",
    followCursor: "कर्सर का अनुसरण करें",
    followCursorHint: "सक्रिय स्क्रीन पर दिखाएँ",
    dayStreak: "दिन लगातार",
  },
  vi: {
    glassSize: "Dung tích ly",
    stopAtGoal: "Dừng khi đạt mục tiêu",
    stopAtGoalHint: "Không nhắc thêm khi đã đạt mục tiêu",
    followCursor: "Theo con trỏ",
    followCursorHint: "Hiện trên màn hình đang dùng",
    dayStreak: "ngày liên tiếp",
  },
  ar: {
    glassSize: "حجم الكوب",
    stopAtGoal: "التوقف عند الهدف",
    stopAtGoalHint: "إيقاف التذكيرات بعد بلوغ الهدف",
    followCursor: "تتبّع المؤشر",
    followCursorHint: "العرض على الشاشة النشطة",
    dayStreak: "أيام متتالية",
  },
};

export function labelsFor(code: string): ExtraLabels {
  return Object.hasOwn(extraLabels, code) ? extraLabels[code] : extraLabels.en;
}
